/*
 * Exercises the settings window as a whole: its toolbar, the container that swaps panes, and the
 * panes it makes on demand. A choice arrives through a toolbar action, a direct call to the
 * container, a mouse click or a posted notification, and the tests then look at the pane in place,
 * at show and hide events, at the title or at rendered pixels. The fixture opens a new window on
 * the General pane for each test, with settings kept in a temporary folder. The container pointer
 * is borrowed from that window and is good only as long as the window lives.
 */
#include "support/WebEngineAsRoot.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/GeneralSettingsViewController.h"
#include "settings/HelpSettingsViewController.h"
#include "settings/HotkeysSettingsViewController.h"
#include "settings/LastFMSettingsViewController.h"
#include "settings/PandoraSettingsViewController.h"
#include "settings/SettingsViewController.h"
#include "settings/SettingsWindow.h"
#include "support/EventWait.h"
#include "support/QtKeyClicks.h"
#include "support/QtMouseClicks.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <qpa/qplatformwindow.h>

#include <unistd.h>

namespace {

using Identifier = SettingsViewController::SettingsToolbarIdentifier;

// The title a desktop shows for a window: Qt's platform windows (xcb, wayland) add the
// application display name after an em dash unless the title is that name.
class ShownTitle : public QPlatformWindow
{
public:
    // formatWindowTitle is a protected static of QPlatformWindow, which is why this class derives
    // from it; no object of the class is made. Qt reads the display name from the application at
    // the time of the call.
    static QString of(const QWidget &window) { return formatWindowTitle(window.windowTitle(), QStringLiteral(" \u2014 ")); }
};

// Counts the show and hide events of the panes it watches, in order.
class PaneEvents : public QObject
{
public:
    // The watcher must outlive its use but not the pane: Qt drops an event filter by itself when
    // the filter object is destroyed.
    void watch(QWidget *pane) { pane->installEventFilter(this); }
    // Public so that a test can compare the list and clear it between two parts. The entries use
    // the panes' object names, so "hide General" depends on the name the pane carries.
    QStringList events;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            events.append(QStringLiteral("show ") + watched->objectName());
        else if (event->type() == QEvent::Hide)
            events.append(QStringLiteral("hide ") + watched->objectName());
        // False lets the event go on to the pane; true would swallow it and change the very
        // behaviour being watched.
        return false;
    }
};

// Keeps one open settings window per test. The temporary folders are declared before the window,
// so they are removed after it even if TearDown did not run to its end.
class SettingsContainerTest : public ::testing::Test
{
protected:
    // The Pandora pane brings up the web-player bridge, on the web engine, which refuses to
    // run as root with its sandbox on.
    static void SetUpTestSuite()
    {
        allowWebEngineAsRoot();
    }

    void SetUp() override
    {
        // Done before the window is made, so whatever the panes read or write while being built
        // goes to this test's own file and not to the user's.
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
        window = std::make_unique<SettingsWindow>();
        // Marks General in the toolbar before the window is first shown, matching the pane the
        // container starts with.
        window->setSelectedItemIdentifier(QStringLiteral("General"));
        window->show();
        // Handles the events already queued by showing, so that geometry and visibility have
        // settled before a test records them.
        EventWait::drainPosted();
        container = window->settingsViewController();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window and its panes go while their settings still exist.
        window.reset();
        UserDefaults::setStandard(nullptr);
    }

    // Looks items up by object name, not by the label shown, and returns null for an identifier
    // the toolbar lacks.
    QAction *item(const QString &identifier) const
    {
        for (QAction *action : window->toolbar()->actions()) {
            if (action->objectName() == identifier)
                return action;
        }
        return nullptr;
    }
    // Triggers the action directly, without a pointer; the identifier has to be one the toolbar
    // has, since the result of the look-up is used at once.
    void click(const QString &identifier) { item(identifier)->trigger(); }

    TemporaryXdgFolders xdg;
    std::unique_ptr<SettingsWindow> window;
    SettingsViewController *container = nullptr;
};

TEST(SettingsToolbarIdentifierTest, OnlyTheExactRawValuesNameAPane)
{
    const QList<std::pair<QString, Identifier>> names{{"General", Identifier::General}, {"LastFM", Identifier::LastFM},
                                                      {"Hotkeys", Identifier::Hotkeys}, {"Help", Identifier::Help},
                                                      {"Pandora", Identifier::Pandora}};
    // Checked in both directions, so a name and its identifier cannot drift apart on one side.
    for (const auto &[name, identifier] : names) {
        EXPECT_EQ(SettingsViewController::toolbarIdentifier(name), identifier) << name.toStdString();
        EXPECT_EQ(SettingsViewController::rawValue(identifier), name);
    }
    // Near misses: other letter case, a trailing blank, the empty text and a name with a dot. None
    // may be matched loosely.
    for (const char *other : {"general", "LASTFM", "Pandora ", "", "Last.fm"})
        EXPECT_FALSE(SettingsViewController::toolbarIdentifier(QLatin1String(other)).has_value()) << other;
}

TEST_F(SettingsContainerTest, TheGeneralPaneIsInPlaceOnceTheContainerIsMade)
{
    EXPECT_EQ(container->selectedToolbarItemIdentifier(), Identifier::General);
    ASSERT_NE(container->generalViewController(), nullptr);
    EXPECT_EQ(container->selectedToolbarItemView(), container->generalViewController());
    EXPECT_TRUE(container->generalViewController()->isVisible());
    // The four other panes do not exist yet; a null here is what shows that panes are made on
    // demand.
    EXPECT_EQ(container->lastFMViewController(), nullptr);
    EXPECT_EQ(container->hotkeysViewController(), nullptr);
    EXPECT_EQ(container->helpViewController(), nullptr);
    EXPECT_EQ(container->pandoraViewController(), nullptr);
    EXPECT_EQ(window->toolbar()->actions().first()->objectName(), QStringLiteral("General"));
    EXPECT_EQ(item(QStringLiteral("Pandora"))->text(), QStringLiteral("Pandora"));
}

TEST_F(SettingsContainerTest, TheCurrentItemChangesNothingAndAnUnknownOneIsIgnored)
{
    // Watching starts after SetUp has shown the pane, so the list is empty at this point and any
    // entry comes from the three choices below.
    PaneEvents events;
    events.watch(container->generalViewController());
    click(QStringLiteral("General"));
    // Differs from the real identifier by its first letter alone, and must be ignored just like
    // the quite unknown name after it.
    container->toolbarItemSelected(QStringLiteral("general"));
    container->toolbarItemSelected(QStringLiteral("Preferences"));
    EXPECT_TRUE(events.events.isEmpty());
    EXPECT_EQ(container->selectedToolbarItemIdentifier(), Identifier::General);
    EXPECT_EQ(container->lastFMViewController(), nullptr);
}

TEST_F(SettingsContainerTest, EachPaneIsMadeOnItsFirstChoiceAndTheSameOneComesBack)
{
    // Taken before the first swap, so a pane of another size that made the window grow or move
    // would be noticed at any step.
    const QRect geometry = window->geometry();
    QWidget *made[4] = {};
    const QStringList names{"LastFM", "Hotkeys", "Help", "Pandora"};
    // The first round notes the pane made for each name, and the second must meet the same four
    // objects again. Going through all names in between means each pane has been out of place
    // before it returns.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names.at(i).toStdString());
            click(names.at(i));
            QWidget *pane = container->selectedToolbarItemView();
            ASSERT_NE(pane, nullptr);
            EXPECT_TRUE(pane->isVisible());
            if (round == 0)
                made[i] = pane;
            else
                EXPECT_EQ(pane, made[i]);
            EXPECT_EQ(window->geometry(), geometry);
        }
    }
    EXPECT_EQ(made[0], container->lastFMViewController());
    EXPECT_EQ(made[1], container->hotkeysViewController());
    EXPECT_EQ(made[2], container->helpViewController());
    EXPECT_EQ(made[3], container->pandoraViewController());
    // One pane shows at a time.
    int shown = 0;
    // Direct children only: the widgets inside the pane in place are visible too and would
    // otherwise be counted.
    for (QWidget *pane : container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        shown += pane->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
}

TEST_F(SettingsContainerTest, TextTypedIntoAPaneIsStillThereWhenItComesBack)
{
    click(QStringLiteral("Pandora"));
    // The field is a child of the pane and is owned by it, so its text can be read at the end only
    // if the pane was hidden and kept rather than made anew.
    auto *typed = new QLineEdit(container->pandoraViewController());
    typed->setText(QStringLiteral("someone@example.org"));
    click(QStringLiteral("Help"));
    click(QStringLiteral("Pandora"));
    EXPECT_EQ(typed->text(), QStringLiteral("someone@example.org"));
}

TEST_F(SettingsContainerTest, ASwapHidesTheOldPaneAndShowsTheNewOneOnce)
{
    PaneEvents events;
    events.watch(container->generalViewController());
    click(QStringLiteral("Help"));
    // The Help pane does not exist before the first click, so it is watched from here on and its
    // first showing is missing from the list. What remains is "hide General" from the first swap
    // and the two events of the second, with the old pane hidden before the new one is shown.
    events.watch(container->helpViewController());
    click(QStringLiteral("General"));
    EXPECT_EQ(events.events, QStringList({"hide General", "hide Help", "show General"}));
}

TEST_F(SettingsContainerTest, ThePandoraRequestPutsThePandoraPaneInPlaceFromAnyPane)
{
    const QRect geometry = window->geometry();
    // The results are checked straight after the post, without a turn of the event loop: the swap
    // has to be done by the time post returns.
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowPandoraSettingsLogIn"));
    EXPECT_EQ(container->selectedToolbarItemIdentifier(), Identifier::Pandora);
    ASSERT_NE(container->pandoraViewController(), nullptr);
    EXPECT_EQ(container->selectedToolbarItemView(), container->pandoraViewController());
    EXPECT_FALSE(container->generalViewController()->isVisible());

    // From the Pandora pane itself: it leaves and comes back, nothing else changes.
    PaneEvents events;
    events.watch(container->pandoraViewController());
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowPandoraSettingsLogIn"));
    EXPECT_EQ(events.events, QStringList({"hide Pandora", "show Pandora"}));
    events.events.clear();
    // The same pane chosen through the toolbar does nothing, unlike the notification above, which
    // takes it out and puts it back.
    container->toolbarItemSelected(QStringLiteral("Pandora"));
    EXPECT_TRUE(events.events.isEmpty());
    container->toolbarItemSelected(QStringLiteral("General"));
    EXPECT_EQ(container->selectedToolbarItemView(), container->generalViewController());
    EXPECT_EQ(window->geometry(), geometry);
}

TEST_F(SettingsContainerTest, AWindowWithoutATitleBarBecomesActiveAndItsFieldTakesTypedKeys)
{
    // The window is hidden before its frame is removed, since changing the flags of a shown window
    // makes Qt hide it anyway; makeKeyAndOrderFront below has to bring it back.
    window->hide();
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    auto *field = new QLineEdit(container->generalViewController());
    field->show();
    EXPECT_TRUE(window->canBecomeKeyWindow());
    window->makeKeyAndOrderFront();
    // Activation is granted by the window system and arrives as an event, so it is waited for;
    // keys sent earlier would find no focused field.
    ASSERT_TRUE(EventWait::until([&] { return QApplication::activeWindow() == window.get(); }));
    field->setFocus();
    ASSERT_TRUE(EventWait::until([&] { return field->hasFocus(); }));
    // The keys go to the window's handle and not to the field, so the text appears only if the
    // window passes them to its focused widget.
    QtKeyClicks::click(window->windowHandle(), 38, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QtKeyClicks::click(window->windowHandle(), 56, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
}

TEST_F(SettingsContainerTest, TheShownTitleNamesTrovineOnceWhicheverPaneIsInPlace)
{
    // The display name belongs to the whole application, so it is noted here and put back at the
    // end for the tests that follow.
    const QString displayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Trovine"));
    // The empty first entry stands for the title as the window opened, before any item is clicked.
    QStringList rows{QString()};
    rows += SettingsWindow::toolbarItemIdentifiers();
    for (const QString &identifier : std::as_const(rows)) {
        SCOPED_TRACE(identifier.isEmpty() ? std::string("as opened") : identifier.toStdString());
        if (!identifier.isEmpty())
            click(identifier);
        const QString shown = ShownTitle::of(*window);
        EXPECT_EQ(shown, QStringLiteral("Settings \u2014 Trovine"));
        // A window title that itself carried the name beside other words would have it appended
        // once more and give 2.
        EXPECT_EQ(shown.count(QStringLiteral("Trovine")), 1);
    }
    QGuiApplication::setApplicationDisplayName(displayName);
}

// The toolbar's button of each item.
QToolButton *toolbarButton(SettingsWindow &window, const QString &identifier)
{
    for (QAction *action : window.toolbar()->actions()) {
        // The action has no geometry of its own; the button the toolbar made for it is what can be
        // sampled or clicked.
        if (action->objectName() == identifier)
            return qobject_cast<QToolButton *>(window.toolbar()->widgetForAction(action));
    }
    return nullptr;
}

// The items whose buttons are drawn as chosen, blank-separated: a button face that differs,
// beside the label, from the bare toolbar right of the last button at the same height.
std::string itemsDrawnChosen(SettingsWindow &window)
{
    QToolBar *bar = window.toolbar();
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is given one known colour before the toolbar is
    // drawn over it.
    image.fill(Qt::magenta);
    bar->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // A column 8 pixels past the last button's right edge. It has to lie inside the toolbar, which
    // is why the test below asserts that the toolbar is as wide as the window.
    const int bareX = toolbarButton(window, SettingsWindow::toolbarItemIdentifiers().constLast())->geometry().right() + 8;
    QStringList chosen;
    for (const QString &identifier : SettingsWindow::toolbarItemIdentifiers()) {
        const QRect face = toolbarButton(window, identifier)->geometry();
        // Left of the label, and above it: where a drawn face shows and the text never does.
        const QPoint samples[] = {{face.left() + 3, face.center().y()}, {face.center().x(), face.top() + 3}};
        for (const QPoint &at : samples) {
            // Both pixels are read at the same height, so a background shaded from top to bottom
            // does not pass for a button face. One differing sample is enough, and the break keeps
            // the item from being listed twice.
            if (image.pixelColor(at) != image.pixelColor(bareX, at.y())) {
                chosen.append(identifier);
                break;
            }
        }
    }
    // No chosen item gives an empty text and two give both names, so comparing with a single
    // identifier also checks that no other item is drawn chosen.
    return chosen.join(QLatin1Char(' ')).toStdString();
}

// However the pane was chosen, and wherever the pointer rests, one item looks chosen: the
// checked one. A button under the pointer is not drawn as though it were chosen too.
TEST_F(SettingsContainerTest, OneToolbarItemLooksChosenAtATime)
{
    const QStringList identifiers = SettingsWindow::toolbarItemIdentifiers();
    for (const QString &identifier : identifiers) {
        SCOPED_TRACE("chosen at open: " + identifier.toStdString());
        // A separate window for each identifier, so the state at opening is tested without an
        // earlier choice in the same toolbar.
        SettingsWindow opened;
        opened.setSelectedItemIdentifier(identifier);
        opened.settingsViewController()->toolbarItemSelected(identifier);
        opened.show();
        EventWait::drainPosted();
        ASSERT_EQ(opened.toolbar()->width(), opened.width());
        for (const QString &under : identifiers) {
            SCOPED_TRACE("pointer over " + under.toStdString());
            QToolButton *button = toolbarButton(opened, under);
            QtMouseClicks::move(button, QRectF(button->rect()).center());
            // Shows that the button really is in its hover state; without this the pixel check
            // would prove nothing about a pointer resting there.
            ASSERT_TRUE(button->underMouse());
            EXPECT_EQ(opened.selectedItemIdentifier(), identifier);
            EXPECT_EQ(itemsDrawnChosen(opened), identifier.toStdString());
        }
    }

    // General is what SetUp left selected. From the second round on the pointer returns to an item
    // that was chosen a moment ago and is no longer, where a leftover mark would show.
    QString previous = QStringLiteral("General");
    for (const QString &identifier : identifiers) {
        SCOPED_TRACE("clicked: " + identifier.toStdString());
        QtMouseClicks::click(toolbarButton(*window, identifier));
        EventWait::drainPosted();
        EXPECT_EQ(window->selectedItemIdentifier(), identifier);
        EXPECT_EQ(itemsDrawnChosen(*window), identifier.toStdString()) << "pointer still over the clicked item";
        QToolButton *before = toolbarButton(*window, previous);
        QtMouseClicks::move(before, QRectF(before->rect()).center());
        EXPECT_EQ(itemsDrawnChosen(*window), identifier.toStdString()) << "pointer back over " << previous.toStdString();
        previous = identifier;
    }
}

TEST_F(SettingsContainerTest, ClosingHidesTheWindowAndKeepsThePane)
{
    click(QStringLiteral("Help"));
    QWidget *help = container->selectedToolbarItemView();
    // Closing must leave the pane alive: the pointer taken before is compared and used again after
    // the window is shown.
    window->close();
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_EQ(container->selectedToolbarItemView(), help);
    EXPECT_TRUE(help->isVisible());
}

} // namespace
