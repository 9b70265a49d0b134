/*
 * Checks the main window's remote client button, its host menu and the way both deal with keyboard
 * focus and shortcuts. A test sets the server and hosts on the recording link, then posts a link
 * notification or opens the menu, and reads the button, the menu or the calls the link recorded.
 * The recording link posts nothing itself, so the button only learns of new values once the test
 * posts a notification. The menu takes its rows from the link when it is opened.
 */
#include "MainWindowFixture.h"

#include "platform/NotificationCenter.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/SearchField.h"
#include "views/controls/TriangleButtonView.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>

namespace {

using RemoteClientButton = MainWindowFixture;

// One state of the link and the button expected for it. An empty `server` means not linked.
struct ButtonCase {
    const char *name;
    QString server;
    QStringList hosts;
    QString text;  // empty: hidden
    bool widest;   // held at 400
};

// 120 wide letters, enough to push the label past the 400 at which the button's width stops.
QString longName()
{
    return QString(120, QLatin1Char('W'));
}

// A linked server decides the text even when the host list is empty. Without one, a found host
// gives "Local", and with neither the button is hidden and its width is 0.
TEST_F(RemoteClientButton, ShowsTheLinkStateAtEveryLinkNotification)
{
    const ButtonCase cases[] = {
        {"not linked, no host", {}, {}, {}, false},
        {"a host found", {}, {QStringLiteral("Study")}, QStringLiteral("Local"), false},
        {"linked", QStringLiteral("Study"), {QStringLiteral("Study")}, QStringLiteral("Connected to Study"), false},
        {"linked, list empty", QStringLiteral("Study"), {}, QStringLiteral("Connected to Study"), false},
        {"a long name", longName(), {}, QStringLiteral("Connected to ") + longName(), true},
        {"markup in a name", QStringLiteral("<b>Den</b>"), {}, QStringLiteral("Connected to <b>Den</b>"), false},
    };
    const char *notifications[] = {"ServerConnectionChanged", "SocketHostListDidChange", "RemoteClientHostNameUpdated"};
    int round = 0;
    for (const ButtonCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        link->server = testCase.server;
        link->hosts = testCase.hosts;
        // The three names take turns over the six rows, so each is posted twice and has to refresh
        // the button by itself.
        NotificationCenter::defaultCenter().post(QLatin1String(notifications[round++ % 3]));
        TriangleButtonView *button = window->remoteClientButton();
        if (testCase.text.isEmpty()) {
            EXPECT_TRUE(button->isHidden());
            EXPECT_EQ(window->remoteClientButtonWidthConstraint(), 0);
            continue;
        }
        EXPECT_FALSE(button->isHidden());
        EXPECT_EQ(button->textField()->text(), testCase.text);
        EXPECT_EQ(button->textField()->textFormat(), Qt::PlainText);
        // The width is that of the text in the label's own font, plus 6, plus the triangle, unless
        // the limit of 400 applies.
        const qreal expected = testCase.widest
            ? 400.0
            : QFontMetricsF(button->textField()->font()).horizontalAdvance(testCase.text) + 6.0 + button->triangleWidth();
        EXPECT_DOUBLE_EQ(window->remoteClientButtonWidthConstraint(), expected);
        // Widget widths are whole pixels while the constraint is fractional, hence the tolerance
        // of 1.
        EXPECT_NEAR(button->textField()->width(), expected - button->triangleWidth(), 1.0);
    }
}

// `titles` is the complete menu in order; an empty `checked` means that no row may carry a check
// mark.
struct MenuCase {
    const char *name;
    QString server;
    QStringList hosts;
    QStringList titles;
    QString checked;
};

// The server moves to the front and the others keep their order: Study, Den, Loft with Den linked
// becomes Disconnect, Den, Study, Loft. A server that is not in the list gets no row and no check
// mark, but "Disconnect" remains.
TEST_F(RemoteClientButton, TheHostMenuListsDisconnectThenTheServerThenTheOthers)
{
    const MenuCase cases[] = {
        {"linked", QStringLiteral("Den"), {QStringLiteral("Study"), QStringLiteral("Den"), QStringLiteral("Loft")},
         {QStringLiteral("Disconnect"), QStringLiteral("Den"), QStringLiteral("Study"), QStringLiteral("Loft")},
         QStringLiteral("Den")},
        {"not linked", {}, {QStringLiteral("Study"), QStringLiteral("Den")},
         {QStringLiteral("Study"), QStringLiteral("Den")}, {}},
        {"linked, list empty", QStringLiteral("Den"), {}, {QStringLiteral("Disconnect")}, {}},
        {"server no longer listed", QStringLiteral("Den"), {QStringLiteral("Study")},
         {QStringLiteral("Disconnect"), QStringLiteral("Study")}, {}},
    };
    showWindow();
    for (const MenuCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        link->server = testCase.server;
        link->hosts = testCase.hosts;
        window->triangleButtonSelected();
        QMenu *menu = window->remoteClientMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        QStringList titles;
        QString checked;
        for (QAction *action : menu->actions()) {
            titles.append(action->text());
            if (action->isChecked())
                checked = action->text();
        }
        EXPECT_EQ(titles, testCase.titles);
        EXPECT_EQ(checked, testCase.checked);
        // Asked for with its right edge on the button's, 5 below it (the screen may move it).
        const QRect button(window->remoteClientButton()->mapToGlobal(QPoint(0, 0)),
                           window->remoteClientButton()->size());
        EXPECT_EQ(window->remoteClientMenuOrigin().x() + menu->sizeHint().width(), button.x() + button.width());
        EXPECT_EQ(window->remoteClientMenuOrigin().y(), button.y() + button.height() + 5);
        // Closing has to clear the window's menu at once, so the next row starts without one.
        menu->close();
        EXPECT_EQ(window->remoteClientMenu(), nullptr);
    }
}

// The rows are Disconnect, Den and then the other host, so the indexes 0 to 2 below follow that
// order. Connecting uses the host's real name with its single "&", not the doubled form in the
// menu text.
TEST_F(RemoteClientButton, ChoicesConnectByTheKeptNameOrGoBackToTheLocalPlayers)
{
    showWindow();
    link->server = QStringLiteral("Den");
    link->hosts = {QStringLiteral("Den"), QStringLiteral("Tom & <b>Jerry</b>")};
    window->triangleButtonSelected();
    QList<QAction *> actions = window->remoteClientMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    // A name from another computer shows literally: "&" doubled for the menu, no markup.
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Tom && <b>Jerry</b>"));
    actions[2]->trigger();
    actions[1]->trigger(); // the checked server, again
    actions[0]->trigger(); // "Disconnect"
    EXPECT_EQ(link->calls, (QStringList{QStringLiteral("connect Tom & <b>Jerry</b>"), QStringLiteral("connect Den"),
                                        QStringLiteral("connectToSelf")}));

    // A host that left the list meanwhile connects to nothing.
    link->calls.clear();
    window->triangleButtonSelected();
    actions = window->remoteClientMenu()->actions();
    // The list changes after the menu was built and no notification is posted, so the old row is
    // still there to trigger. The choice has to be checked against the current list.
    link->hosts = {QStringLiteral("Den")};
    actions[2]->trigger();
    EXPECT_TRUE(link->calls.isEmpty());
}

TEST_F(RemoteClientButton, ALinkNotificationClosesAnOpenMenu)
{
    showWindow();
    link->hosts = {QStringLiteral("Study")};
    for (const char *name : {"ServerConnectionChanged", "SocketHostListDidChange", "RemoteClientHostNameUpdated"}) {
        SCOPED_TRACE(name);
        window->triangleButtonSelected();
        // A guarded pointer, because closing may delete the menu: it then reads as null, and the
        // check below accepts a deleted menu as well as a hidden one.
        QPointer<QMenu> menu = window->remoteClientMenu();
        ASSERT_TRUE(menu && menu->isVisible());
        NotificationCenter::defaultCenter().post(QLatin1String(name));
        EXPECT_EQ(window->remoteClientMenu(), nullptr);
        EXPECT_TRUE(!menu || !menu->isVisible());
    }
}

// After the click the shortcuts follow the stored setting, not their state before typing. Only a
// real boolean true turns them on; false, a missing key and the string "true" leave them off.
TEST_F(RemoteClientButton, ClickingTheButtonWhileTypingEndsTheEditingAndRestoresTheShortcuts)
{
    showWindow();
    link->hosts = {QStringLiteral("Study")};
    // Makes the button appear, since it stays hidden until the window hears of a host.
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketHostListDidChange"));
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(true), true}, {QVariant(false), false}, {QVariant(), false}, {QVariant(QStringLiteral("true")), false}};
    for (const auto &[setting, expected] : cases) {
        SCOPED_TRACE(setting.toString().toStdString());
        setHotkeysEnabled(setting);
        window->toolbarSearchField()->setFocus(Qt::MouseFocusReason);
        // Turned off by hand, as during typing, so that shortcuts found on afterwards can only
        // come from the click.
        manager->setHotkeysEnabled(false);
        ASSERT_EQ(window->focusWidget(), window->toolbarSearchField());
        window->remoteClientButton()->button()->click();
        EXPECT_NE(window->focusWidget(), window->toolbarSearchField());
        EXPECT_EQ(manager->hotkeysEnabled(), expected);
        if (QMenu *menu = window->remoteClientMenu())
            menu->close();
    }
}

TEST_F(RemoteClientButton, SelectingTheSearchFieldFocusesItSelectsItsTextAndSilencesTheShortcuts)
{
    showWindow();
    for (const QString &text : {QString(), QStringLiteral("Bowie")}) {
        SCOPED_TRACE(text.toStdString());
        // Focus elsewhere and shortcuts on, so that both have to change through the call under
        // test, in the second round as well.
        window->hackSearchField()->setFocus();
        manager->setHotkeysEnabled(true);
        window->toolbarSearchField()->setText(text);
        window->selectSearchField();
        EXPECT_EQ(window->focusWidget(), window->toolbarSearchField());
        EXPECT_EQ(window->toolbarSearchField()->selectedText(), text);
        EXPECT_FALSE(manager->hotkeysEnabled());
    }
}

} // namespace
