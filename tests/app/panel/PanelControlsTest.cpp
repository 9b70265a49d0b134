// The panel's search field with its repeat guard, the colour scheme's cross-fade, the arrow,
// and the focus rule around the search field and the section headers.

#include "PanelFixture.h"
#include "services/reporting/DataReporter.h"
#include "support/NotificationRecorder.h"
#include "support/TestClock.h"
#include "views/controls/ColoredView.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/SearchField.h"

#include <QAbstractButton>
#include <QImage>

namespace {

using SC = SearchController;
using P = PanelViewController;

const QString kSearchAction = QLatin1String(SC::kSearchActionNotification);

// ---- the search field

struct FieldStep {
    // UTF-8 bytes, decoded with fromUtf8 when the step runs, because terms such as "Björk" hold a
    // non-ASCII letter.
    const char *text;
    // Time passed before this step's text is entered, counted from the previous step. The first
    // step's 0 adds nothing to the minute that SetUp already let pass.
    qint64 advanceMsBefore;
};

struct FieldCase {
    const char *name;
    std::vector<FieldStep> steps;
    // Search notifications over all the steps together, not just those of the last one.
    int searches;
    // The terms as the reporter's events carry them, blanks included: " Björk " is expected here
    // while the current term is "Björk".
    QStringList reportedTerms;
    const char *currentTerm; // the search controller's term afterwards
    // Picks the expected focus: the panel after a search, the search field after an ignored
    // return.
    bool lastStepSearched;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. A failure then shows the case's name instead of a dump of bytes.
void PrintTo(const FieldCase &c, std::ostream *os)
{
    *os << c.name;
}

class PanelSearchField : public PanelFixture, public ::testing::WithParamInterface<FieldCase>
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), true);
        // The reporter is shared and outlives the test, so the connection is tied to context, and
        // Qt drops it when that object is destroyed.
        QObject::connect(&DataReporter::sharedReporter(), &DataReporter::eventReady, &context,
                         [this](const QString &event, const QVariantMap &data) {
                             // Other events are skipped, so the list can be compared with the
                             // expected terms exactly, in order and in number.
                             if (event == QLatin1String("search"))
                                 reported << data.value(QStringLiteral("term")).toString();
                         });
        NotificationCenter::defaultCenter().addObserver(&context, kSearchAction, [this](const Notification &) { ++searches; });
        // Far from the controller's own start, so the first search is never a repeat.
        clock.advance(60000);
    }

    TestClock clock;
    QObject context;
    QStringList reported;
    int searches = 0;
};

TEST_P(PanelSearchField, ReturnSearchesTheTrimmedTermOnceWithinTheRepeatGuard)
{
    const FieldCase &c = GetParam();
    showPanel();
    // The manager starts with the shortcuts off while the stored setting is on. Finding them on at
    // the end therefore shows that a search applied the setting.
    manager->setHotkeysEnabled(false);
    setHotkeysEnabled(true);
    for (const FieldStep &step : c.steps) {
        clock.advance(step.advanceMsBefore);
        // An accepted search moves the focus to the panel, so each step puts it back. The focus
        // check after the loop then speaks for the last step alone.
        panel->searchField()->setFocus();
        panel->searchField()->setText(QString::fromUtf8(step.text));
        emit panel->searchField()->returnPressed();
    }
    EXPECT_EQ(searches, c.searches);
    EXPECT_EQ(reported, c.reportedTerms);
    EXPECT_EQ(SC::sharedController().currentSearchTerm(), QString::fromUtf8(c.currentTerm));
    if (c.lastStepSearched)
        EXPECT_EQ(window->focusWidget(), panel) << "the focus rule ran";
    else
        EXPECT_EQ(window->focusWidget(), panel->searchField()) << "an ignored term leaves the focus in the field";
    // The total decides here, not the last step: in SameTermWithinTheGuard the second return is
    // ignored, yet the first has already switched the shortcuts on and they stay on.
    EXPECT_EQ(manager->hotkeysEnabled(), c.searches > 0);
}

// The two SameTerm cases pin the guard's limit from both sides: a repeat after 2999 ms is ignored,
// one after 3000 ms searches again. A different term is not held back even after 100 ms.
INSTANTIATE_TEST_SUITE_P(
    Terms, PanelSearchField,
    ::testing::Values(
        FieldCase{"Blanks", {{"   ", 0}}, 0, {}, "", false},
        FieldCase{"LineBreaks", {{"\n\r\n", 0}}, 0, {}, "", false},
        FieldCase{"SameTermWithinTheGuard", {{"Björk", 0}, {"Björk", 2999}}, 1, {"Björk"}, "Björk", false},
        FieldCase{"SameTermAfterTheGuard", {{"Björk", 0}, {"Björk", 3000}}, 2, {"Björk", "Björk"}, "Björk", true},
        FieldCase{"AnotherTermWithinTheGuard", {{"Björk", 0}, {"Sigur", 100}}, 2, {"Björk", "Sigur"}, "Sigur", true},
        FieldCase{"PaddedTermRepeated", {{" Björk ", 0}, {" Björk ", 100}}, 2, {" Björk ", " Björk "}, "Björk", true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the colour scheme

class PanelScheme : public PanelFixture
{
protected:
    // Searches the live children by object name on each call, so an overlay that has been deleted
    // is no longer counted. The tests don't rely on the order of the result while two overlays
    // exist.
    QList<ColoredView *> overlays() const
    {
        return panel->controlsBackgroundView()->findChildren<ColoredView *>(QStringLiteral("schemeFadeOverlay"));
    }
    static void postSchemeUpdate() { NotificationCenter::defaultCenter().post(QLatin1String(P::kBackgroundSchemeUpdatedNotification)); }

    TestClock clock;
    // This colour, kOther and kDefault all differ, so an overlay's colour tells which change
    // created it.
    const QColor kOld = QColor(200, 40, 40);
    const QColor kOther = QColor(40, 40, 200);
    // The scheme's background while no album art is shown.
    const QColor kDefault = QColor::fromRgbF(0.95, 0.95, 0.95);
};

TEST_F(PanelScheme, AChangeWhileHiddenRecoloursAtOnce)
{
    panel->controlsBackgroundView()->setBackgroundColor(kOld);
    postSchemeUpdate();
    // rgba() reduces both sides to 8 bits a channel, which leaves out the finer precision QColor
    // keeps for a colour made with fromRgbF.
    EXPECT_EQ(panel->controlsBackgroundView()->backgroundColor().rgba(), kDefault.rgba());
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0);
}

// The fades overlap: the first starts at 0 ms, the second at 100 ms. At 300 ms the first is gone
// while the second, 200 ms old, remains; at 400 ms that one is gone too. A newer fade neither
// restarts nor shortens an older one.
TEST_F(PanelScheme, TwoChangesWhileShownFadeTheirOwnOverlaysAway)
{
    showPanel();
    panel->controlsBackgroundView()->setBackgroundColor(kOld);
    postSchemeUpdate();
    ASSERT_EQ(overlays().size(), 1);
    EXPECT_EQ(overlays()[0]->backgroundColor(), kOld) << "the old colour lies over the new one";
    // The overlay is a child of the background view, so its geometry is in that view's coordinates
    // and equals the view's rect when it covers it fully.
    EXPECT_EQ(overlays()[0]->geometry(), panel->controlsBackgroundView()->rect());
    EXPECT_EQ(panel->controlsBackgroundView()->backgroundColor().rgba(), kDefault.rgba());

    clock.advance(100);
    // The first update left the view at the default colour. Without a new colour here the second
    // update would change nothing and start no fade.
    panel->controlsBackgroundView()->setBackgroundColor(kOther);
    postSchemeUpdate();
    ASSERT_EQ(overlays().size(), 2);
    QList<QRgb> colours;
    for (const ColoredView *overlay : overlays())
        colours << overlay->backgroundColor().rgba();
    EXPECT_TRUE(colours.contains(kOld.rgba()));
    EXPECT_TRUE(colours.contains(kOther.rgba())) << "the colour current at the second change";

    clock.advance(200);
    ASSERT_EQ(overlays().size(), 1) << "the first fade ended";
    EXPECT_EQ(overlays()[0]->backgroundColor().rgba(), kOther.rgba());
    clock.advance(100);
    EXPECT_TRUE(overlays().isEmpty());
}

// The scheme announced again with the background it already has (the placeholder art kept
// past its wait resets the default scheme): nothing to fade, so no overlay and no animation
// repaints the panel.
TEST_F(PanelScheme, AnUnchangedBackgroundWhileShownStartsNoFade)
{
    showPanel();
    panel->controlsBackgroundView()->setBackgroundColor(kDefault);
    // Taken after the panel is shown and compared with later, so that work already scheduled by
    // then doesn't count as a fade.
    const int pending = clock.pendingCount();
    postSchemeUpdate();
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_EQ(clock.pendingCount(), pending);
    EXPECT_EQ(panel->controlsBackgroundView()->backgroundColor().rgba(), kDefault.rgba());
}

// ---- the arrow

struct ArrowCase {
    const char *name;
    // Posted unchanged, so the type of each value matters: the integer 4 is accepted as an offset,
    // the string "12" is not.
    QVariantMap userInfo;
    // Expected triangleCenter, which is 76 plus the offset, kept between 0 and kMostRight. Offset
    // -30 gives 46; offset -100 would give -24 and ends at 0.
    qreal center;
    bool upward;
    bool atIcon;
};

void PrintTo(const ArrowCase &c, std::ostream *os)
{
    *os << c.name;
}

class PanelArrow : public PanelFixture, public ::testing::WithParamInterface<ArrowCase>
{
protected:
    static void post(const QVariantMap &userInfo)
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("Update Triangle Constraint"), userInfo);
    }

    // Whether the panel paints anything at `point`.
    bool paintsAt(const QPoint &point) const
    {
        // The image needs an alpha channel and a transparent start, since a new QImage has
        // undefined contents. The render flags leave out DrawChildren, so only what the panel
        // itself paints can make the pixel opaque.
        QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        panel->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return qAlpha(image.pixel(point)) > 0;
    }
};

TEST_P(PanelArrow, TheArrowFollowsTheSignedOffsetInsideThePanel)
{
    const ArrowCase &c = GetParam();
    showPanel();
    // Moves the arrow off its zero position of 76 first. A notification without a usable offset
    // must then leave 86, which can't be mistaken for an offset taken as 0.
    post({{QStringLiteral("offset"), 10.0}});
    ASSERT_EQ(panel->constraints().triangleCenter, 86);
    post(c.userInfo);
    EXPECT_EQ(panel->constraints().triangleCenter, c.center);
    EXPECT_EQ(panel->opensUpward(), c.upward);
    EXPECT_EQ(panel->atIcon(), c.atIcon);

    // Two points in from the edge facing the tray, under the tip (which keeps clear of the
    // body's rounded corners).
    const qreal clearOfCorners = P::kTriangleWidth / 2 + 6;
    const int x = qRound(std::clamp<qreal>(c.center, clearOfCorners, panel->width() - clearOfCorners));
    // When the panel is not at the icon, the same point has to stay transparent. That also proves
    // the body doesn't reach this strip, so a painted pixel in the other cases can only come from
    // the arrow.
    EXPECT_EQ(paintsAt(QPoint(x, c.upward ? panel->height() - 2 : 2)), c.atIcon);
}

// Upper limit of the arrow's position: offset 400 would lead to 476 and is held at this value.
const qreal kMostRight = PanelWindow::kWidth - P::kTriangleWidth;

INSTANTIATE_TEST_SUITE_P(
    Offsets, PanelArrow,
    ::testing::Values(ArrowCase{"NoUserInfo", {}, 86, false, true},
                      ArrowCase{"OffsetNotANumber", {{"offset", QStringLiteral("12")}}, 86, false, true},
                      ArrowCase{"OffsetMissing", {{"opensUpward", false}}, 86, false, true},
                      ArrowCase{"Zero", {{"offset", 0.0}}, 76, false, true},
                      ArrowCase{"WholeNumber", {{"offset", 4}}, 80, false, true},
                      ArrowCase{"PushedLeft", {{"offset", 120.0}}, 196, false, true},
                      ArrowCase{"PushedRight", {{"offset", -30.0}}, 46, false, true},
                      ArrowCase{"PushedFarRight", {{"offset", -100.0}}, 0, false, true},
                      ArrowCase{"BeyondTheWidth", {{"offset", 400.0}}, kMostRight, false, true},
                      ArrowCase{"Upward", {{"offset", 0.0}, {"opensUpward", true}}, 76, true, true},
                      ArrowCase{"NotAtTheIcon", {{"offset", 0.0}, {"atIcon", false}}, 76, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- focus

class PanelFocus : public PanelFixture
{
};

TEST_F(PanelFocus, SelectingTheSearchFieldFocusesAndSelectsItAndSilencesTheShortcuts)
{
    showPanel();
    // Switched on beforehand, so that finding the shortcuts off afterwards is the work of the
    // notification.
    manager->setHotkeysEnabled(true);
    panel->searchField()->setText(QStringLiteral("Björk"));
    NotificationCenter::defaultCenter().post(QLatin1String(P::kSelectPanelSearchFieldNotification));
    EXPECT_EQ(window->focusWidget(), panel->searchField());
    EXPECT_EQ(panel->searchField()->selectedText(), QStringLiteral("Björk"));
    EXPECT_FALSE(manager->hotkeysEnabled());
}

TEST_F(PanelFocus, TheEndOfEditingRestoresTheShortcutsOnlyFromABooleanAndKeepsTheFocus)
{
    struct Case {
        const char *name;
        // An invalid QVariant stands for a setting that isn't stored. It is tried from both
        // starting states, because only that tells "left as it was" from "switched off".
        QVariant stored;
        bool before;
        bool after;
    };
    // The string "true" must not count, although QVariant::toBool would convert it to true: the
    // stored type is what matters.
    const Case cases[] = {
        {"true", true, false, true},
        {"false", false, true, false},
        {"missing, off", QVariant(), false, false},
        {"missing, on", QVariant(), true, true},
        {"a string", QStringLiteral("true"), false, false},
    };
    showPanel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setHotkeysEnabled(c.stored);
        panel->searchField()->setFocus();
        // Set after the focus call, so the starting state is the case's own whatever focusing the
        // field did.
        manager->setHotkeysEnabled(c.before);
        // Emitted by hand, because real editing often ends by losing the focus, and then the check
        // that the field keeps it would say nothing.
        emit panel->searchField()->editingFinished();
        EXPECT_EQ(manager->hotkeysEnabled(), c.after);
        EXPECT_EQ(window->focusWidget(), panel->searchField());
    }
}

TEST_F(PanelFocus, EachHeaderPostsItsSectionOnceAndAppliesTheFocusRule)
{
    const QString names[] = {QLatin1String(P::kDisplaySearchTracksNotification),
                             QLatin1String(P::kDisplaySearchAlbumsNotification),
                             QLatin1String(P::kDisplaySearchPandoraNotification)};
    QAbstractButton *buttons[] = {panel->topTracksButton(), panel->topAlbumsButton(), panel->topPandoraButton()};
    showPanel();
    setHotkeysEnabled(true);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // Listens for all three names, so a header that posts another section's notification, or
        // two at once, fails the count. A new recorder for each header starts from zero.
        NotificationRecorder recorder({names[0], names[1], names[2]});
        panel->searchField()->setFocus();
        // Field focused and shortcuts off with the setting on: both halves of the focus rule have
        // something to change at each click.
        manager->setHotkeysEnabled(false);
        buttons[index]->click();
        ASSERT_EQ(recorder.notifications().size(), 1);
        EXPECT_EQ(recorder.notifications()[0].name, names[index]);
        EXPECT_TRUE(recorder.notifications()[0].userInfo.isEmpty());
        EXPECT_EQ(window->focusWidget(), panel);
        EXPECT_TRUE(manager->hotkeysEnabled());
    }
}

TEST_F(PanelFocus, LosingTheActiveStateTakesTheFocusFromTheSearchField)
{
    showPanel();
    // Here the stored setting is off and the manager is on, the reverse of the header test. It
    // shows that the rule applies the stored value rather than just switching the shortcuts on.
    setHotkeysEnabled(false);
    panel->searchField()->setFocus();
    manager->setHotkeysEnabled(true);
    emit window->resignedKey();
    EXPECT_EQ(window->focusWidget(), panel);
    EXPECT_FALSE(manager->hotkeysEnabled());
}

} // namespace
