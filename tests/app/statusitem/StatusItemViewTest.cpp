#include "app/StatusItemView.h"
#include "app/StatusItemViewDelegate.h"
#include "platform/DesktopColorScheme.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace {

constexpr int kSlot = 22;

class RecordingDelegate : public StatusItemViewDelegate
{
public:
    void statusItemSelected() override { ++selected; }
    void statusItemFrameUpdated() override { ++frameUpdates; }
    int selected = 0;
    int frameUpdates = 0;
};

// A view whose font measures every character half a point wide, so a text of any width
// to the half point can be made.
class HalfPointView : public StatusItemView
{
public:
    using StatusItemView::StatusItemView;
    qreal widthOfString(const QString &text) const override { return text.size() * 0.5; }
};

QString textOfWidth(qreal width)
{
    return QString(qsizetype(width * 2), u'x');
}

class StatusItemViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
        UserDefaults::standard().setBool(QStringLiteral("Artist/Song Menu Bar"), true);
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    std::unique_ptr<StatusItemView> makeView()
    {
        return std::make_unique<HalfPointView>(QRect(0, 0, kSlot, kSlot), QImage(), QImage(), &scheme);
    }

    // Moves the clock to `seconds` after `start`.
    void advanceTo(qint64 start, double seconds) { clock.advance(start + qint64(std::llround(seconds * 1000)) - clock.nowMs()); }

    // Sets the text and lets the queued restart run.
    static void setText(StatusItemView &view, const QString &text)
    {
        view.setScrollingString(text);
        EventWait::drainPosted();
    }

    TemporaryXdgFolders xdg;
    TestClock clock;
    // No bus: the palette decides (light under the offscreen platform).
    DesktopColorScheme scheme{QDBusConnection(QString())};
};

TEST_F(StatusItemViewTest, ATextExactlyAsWideAsTheWindowStandsStillWithNoTimerRunning)
{
    auto view = makeView();
    setText(*view, textOfWidth(142));

    EXPECT_EQ(view->currentPhase(), QString());
    EXPECT_EQ(clock.pendingCount(), 0) << "no timer at rest";
    EXPECT_EQ(view->textFieldWidth(), 142);
    clock.advance(20000);
    EXPECT_EQ(view->textPosition(), QPointF(0, 0));
}

TEST_F(StatusItemViewTest, HalfAPointOverSlidesHalfAPointIn25Milliseconds)
{
    auto view = makeView();
    setText(*view, textOfWidth(142.5));
    const qint64 start = clock.nowMs();
    EXPECT_EQ(view->textFieldWidth(), 142.5);

    advanceTo(start, 0.499);
    EXPECT_EQ(view->currentPhase(), QString::fromLatin1(StatusItemView::kTextFieldInitialPauseAnimationName));
    EXPECT_EQ(view->textPosition(), QPointF(0, 0));
    advanceTo(start, 0.5);
    EXPECT_EQ(view->currentPhase(), QString::fromLatin1(StatusItemView::kTextFieldMoveLeftAnimationName));
    advanceTo(start, 0.510);
    EXPECT_DOUBLE_EQ(view->textPosition().x(), -0.2);
    advanceTo(start, 0.525);
    EXPECT_EQ(view->currentPhase(), QString::fromLatin1(StatusItemView::kTextFieldPauseAnimationName));
    EXPECT_EQ(view->textPosition(), QPointF(-0.5, 0));
}

// The four phases of one scroll of a text 342 wide: 0.5 s rest, 200 points in 10 s, 1 s rest,
// 0.75 s rise from below the window; done at 12.25 s, with no timer left.
TEST_F(StatusItemViewTest, TwoHundredPointsOverSlidesInTenSecondsAndTheScrollEndsAt12Point25)
{
    auto view = makeView();
    setText(*view, textOfWidth(342));
    const qint64 start = clock.nowMs();
    const struct {
        double at;
        const char *phase;
        QPointF position;
    } steps[] = {
        {0.25, StatusItemView::kTextFieldInitialPauseAnimationName, {0, 0}},
        {0.5, StatusItemView::kTextFieldMoveLeftAnimationName, {0, 0}},
        {5.5, StatusItemView::kTextFieldMoveLeftAnimationName, {-100, 0}},
        {10.49, StatusItemView::kTextFieldMoveLeftAnimationName, {-199.8, 0}},
        {10.5, StatusItemView::kTextFieldPauseAnimationName, {-200, 0}},
        {11.49, StatusItemView::kTextFieldPauseAnimationName, {-200, 0}},
        {11.5, StatusItemView::kTextFieldMoveUpAnimationName, {0, -kSlot}},
        {11.875, StatusItemView::kTextFieldMoveUpAnimationName, {0, -kSlot / 2.0}},
        {12.249, StatusItemView::kTextFieldMoveUpAnimationName, {0, -kSlot * 0.001 / 0.75}},
        {12.25, "", {0, 0}},
        {30, "", {0, 0}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.at);
        advanceTo(start, step.at);
        EXPECT_EQ(view->currentPhase(), QString::fromLatin1(step.phase));
        EXPECT_NEAR(view->textPosition().x(), step.position.x(), 1e-9);
        EXPECT_NEAR(view->textPosition().y(), step.position.y(), 1e-9);
    }
    EXPECT_EQ(clock.pendingCount(), 0) << "the scroll ran once and left no timer";
}

// The tray shows the item's title, not this view: while the view is off screen its scroll keeps
// its phases (and its place, read from the clock) but draws no frames, which would wake the
// program thirty times a second while the text moves. On screen, both moves get frames.
TEST_F(StatusItemViewTest, AMovingTextGetsFramesOnlyWhileTheViewIsOnScreen)
{
    auto view = makeView();
    const auto show = [&] {
        view->show();
        return EventWait::until([&] { return view->isVisible(); });
    };
    const QString slide = QString::fromLatin1(StatusItemView::kTextFieldMoveLeftAnimationName);
    const QString rest = QString::fromLatin1(StatusItemView::kTextFieldPauseAnimationName);
    const QString rise = QString::fromLatin1(StatusItemView::kTextFieldMoveUpAnimationName);

    // Off screen: the slide and the rise run on their phases' ends alone.
    setText(*view, textOfWidth(342));
    clock.advance(3000);
    ASSERT_EQ(view->currentPhase(), slide);
    EXPECT_EQ(clock.pendingCount(), 1) << "off screen: only the slide's end";
    EXPECT_DOUBLE_EQ(view->textPosition().x(), -50);
    clock.advance(8600);
    ASSERT_EQ(view->currentPhase(), rise);
    EXPECT_EQ(clock.pendingCount(), 1) << "off screen: only the rise's end";

    // On screen from the start: frames while the text slides, none while it rests, frames
    // while it rises, none once it is back in place.
    ASSERT_TRUE(show());
    setText(*view, textOfWidth(342));
    clock.advance(3000);
    ASSERT_EQ(view->currentPhase(), slide);
    EXPECT_EQ(clock.pendingCount(), 2) << "on screen: the slide's end and its frames";
    clock.advance(7600);
    ASSERT_EQ(view->currentPhase(), rest);
    EXPECT_EQ(clock.pendingCount(), 1) << "nothing moves while the text rests";
    clock.advance(1000);
    ASSERT_EQ(view->currentPhase(), rise);
    EXPECT_EQ(clock.pendingCount(), 2);

    // Hidden mid-move, the frames stop; shown again, they come back.
    view->hide();
    EXPECT_EQ(clock.pendingCount(), 1);
    ASSERT_TRUE(show());
    EXPECT_EQ(clock.pendingCount(), 2);
    clock.advance(750);
    EXPECT_EQ(view->currentPhase(), QString());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(StatusItemViewTest, SettingTheTextAgainMidPhaseRestartsAtPhaseOne)
{
    auto view = makeView();
    const QString text = textOfWidth(342);
    setText(*view, text);
    clock.advance(3000); // well into the slide
    ASSERT_EQ(view->currentPhase(), QString::fromLatin1(StatusItemView::kTextFieldMoveLeftAnimationName));
    ASSERT_LT(view->textPosition().x(), 0);

    setText(*view, text);
    EXPECT_EQ(view->currentPhase(), QString::fromLatin1(StatusItemView::kTextFieldInitialPauseAnimationName));
    EXPECT_EQ(view->textPosition(), QPointF(0, 0));
    // The cut-short slide's end never comes: the pause runs its full half second first.
    clock.advance(499);
    EXPECT_EQ(view->currentPhase(), QString::fromLatin1(StatusItemView::kTextFieldInitialPauseAnimationName));
    clock.advance(2);
    EXPECT_EQ(view->currentPhase(), QString::fromLatin1(StatusItemView::kTextFieldMoveLeftAnimationName));

    // The pointer entering restarts at once, without a queued turn.
    view->mouseEntered();
    EXPECT_EQ(view->currentPhase(), QString::fromLatin1(StatusItemView::kTextFieldInitialPauseAnimationName));
}

TEST_F(StatusItemViewTest, TheWidthRuleShowsTheTextWindowOnlyForTheOptionAndATextAndReportsEachRun)
{
    const struct {
        const char *label;
        QVariant option; // invalid: missing
        const char *text;
        bool wide;
    } cases[] = {
        {"on, empty", true, "", false},
        {"on, text", true, "Artist - Song", true},
        {"off, text", false, "Artist - Song", false},
        {"off, empty", false, "", false},
        {"missing, text", QVariant(), "Artist - Song", false},
        {"missing, empty", QVariant(), "", false},
        {"a number, text", qint64(1), "Artist - Song", true},
        {"zero, text", qint64(0), "Artist - Song", false},
        {"a string, text", QStringLiteral("YES"), "Artist - Song", false},
        {"a string, empty", QStringLiteral("YES"), "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        UserDefaults::standard().setValue(QStringLiteral("Artist/Song Menu Bar"), c.option);
        auto view = makeView();
        RecordingDelegate delegate;
        view->setDelegate(&delegate);
        view->setScrollingString(QString::fromUtf8(c.text));

        NotificationCenter::defaultCenter().post(QStringLiteral("UpdateStatusItemFrame"));

        EXPECT_EQ(delegate.frameUpdates, 1);
        EXPECT_EQ(view->size(), c.wide ? QSize(kSlot + 142, kSlot) : QSize(kSlot, kSlot));
        view->updateStatusItemFrame();
        EXPECT_EQ(delegate.frameUpdates, 2) << "reported also when the size stays";
        EventWait::drainPosted();
    }
}

TEST_F(StatusItemViewTest, AClickReachesTheDelegateOnlyOnceOneIsSet)
{
    auto view = makeView();
    view->mouseUp(); // nothing to tell
    RecordingDelegate delegate;
    view->setDelegate(&delegate);
    view->mouseUp();
    EXPECT_EQ(delegate.selected, 1);
    EXPECT_EQ(delegate.frameUpdates, 0) << "creation ran the width rule before a delegate was set";
}

// ---- Text colour through the desktop's colour scheme ----

// The XDG Settings portal, answering one colour-scheme value (or none).
class FakeSettingsPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QVariant colorScheme; // invalid: the portal has no such setting

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")
            || !colorScheme.isValid()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        // Read() wraps the value in one variant more (what real portals answer).
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

signals:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

// The colour of the darkest (or lightest) text pixel the view drew over a transparent ground.
QColor drawnTextColor(StatusItemView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QColor strongest;
    int bestAlpha = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = kSlot; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > bestAlpha) {
                bestAlpha = pixel.alpha();
                strongest = pixel;
            }
        }
    }
    return strongest;
}

TEST_F(StatusItemViewTest, TheTextIsWhiteOnlyWhileTheDesktopPrefersDark)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    const struct {
        const char *label;
        bool portal;
        QVariant value;
        bool white;
    } cases[] = {
        {"prefers dark", true, uint(1), true},
        {"no preference", true, uint(0), false},
        {"prefers light", true, uint(2), false},
        {"no value", true, QVariant(), false},
        {"no portal", false, QVariant(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString suffix = QString::number(qHash(QString::fromLatin1(c.label)));
        QDBusConnection portalConnection = bus.connect(QStringLiteral("portal") + suffix);
        FakeSettingsPortal portal;
        portal.colorScheme = c.value;
        if (c.portal) {
            ASSERT_TRUE(portalConnection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
            ASSERT_TRUE(portalConnection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        }
        DesktopColorScheme scheme(bus.connect(QStringLiteral("app") + suffix));
        if (c.portal && c.value.isValid())
            ASSERT_TRUE(EventWait::until([&] { return scheme.portalAnswered(); }));
        else
            EventWait::until([] { return false; }, 300); // an answer that never comes

        StatusItemView view(QRect(0, 0, kSlot, kSlot), QImage(), QImage(), &scheme);
        setText(view, QStringLiteral("Artist - Song"));
        view.updateStatusItemFrame();
        const QColor expected = c.white ? QColor(Qt::white) : QColor::fromRgbF(0.05f, 0.05f, 0.05f);
        EXPECT_EQ(view.textColor(), expected);
        const QColor drawn = drawnTextColor(view);
        ASSERT_TRUE(drawn.isValid()) << "the view drew its text";
        if (c.white)
            EXPECT_GT(drawn.lightness(), 200);
        else
            EXPECT_LT(drawn.lightness(), 40);

        if (c.portal) {
            portalConnection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            portalConnection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        }
    }
}

// Quarantined: run on its own, the portal's SettingChanged never reaches the scheme (it does
// when the appearance table above ran first in the same process); to be looked into.
TEST_F(StatusItemViewTest, TheTextColourFollowsTheDesktopLive)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    QDBusConnection portalConnection = bus.connect(QStringLiteral("portal"));
    FakeSettingsPortal portal;
    portal.colorScheme = uint(0);
    ASSERT_TRUE(portalConnection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(portalConnection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    DesktopColorScheme scheme(bus.connect(QStringLiteral("app")));
    ASSERT_TRUE(EventWait::until([&] { return scheme.portalAnswered(); }));
    StatusItemView view(QRect(0, 0, kSlot, kSlot), QImage(), QImage(), &scheme);
    ASSERT_NE(view.textColor(), QColor(Qt::white));

    // The bus adds the signal's match rule for the portal's name asynchronously: a change sent
    // before it stands is not seen, so the portal repeats it until it is.
    auto change = [&](uint value) {
        emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                   QDBusVariant(value));
    };
    EXPECT_TRUE(EventWait::until([&] {
        change(1);
        return view.textColor() == QColor(Qt::white);
    }));
    // Another setting of the namespace changes nothing.
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                               QDBusVariant(uint(0)));
    change(2);
    EXPECT_TRUE(EventWait::until([&] { return view.textColor() != QColor(Qt::white); }));
}

} // namespace

#include "StatusItemViewTest.moc"
