/*
 * Builds the application's top-level window: a fixed toolbar with the search field and the remote
 * host button, above the main view controller as central widget. Search, resize and activation
 * events are passed on to a delegate, which may be absent and is checked at each use. The host
 * button and its menu reflect the client link, which supplies the connected host and the list of
 * known ones; notifications cause the button to be worked out again and an open menu to be closed.
 * The toolbar has to exist before the content view, which reaches back into the window for its
 * search fields.
 */
#include "app/MainWindow.h"

#include "app/MainViewController.h"
#include "app/RemoteClientLink.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "remote/SocketClient.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/SearchField.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/controls/TriangleButtonView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSearchFieldWidth = 240;
constexpr QSize kDefaultSize{1180, 760};
// Keeps the results area at least one album grid column wide next to the navigation list.
constexpr QSize kMinimumSize{820, 560};

// A host name as a menu title: Qt reads "&" as the mnemonic marker.
QString menuTitle(const QString &name)
{
    // Works on a copy, so "Rock & Roll" becomes "Rock && Roll" and is drawn with a single
    // ampersand, while the caller's name stays usable for connecting.
    QString title = name;
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// A null link is replaced by the one backed by the socket controller, so m_link can be used
// without a check everywhere else. The settle timer is made here too, before any resize event can
// need it.
MainWindow::MainWindow(std::unique_ptr<RemoteClientLink> link, QWidget *parent)
    : QMainWindow(parent)
    , m_link(link ? std::move(link) : std::make_unique<SocketControllerClientLink>())
    , m_resizeSettleTimer(std::make_unique<Timer>())
{
    setWindowTitle(QLatin1String(kTitle));
    setObjectName(QStringLiteral("MainWindow"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    makeToolbar();

    m_mainViewController = new MainViewController(this);
    // The window takes ownership of the view here.
    setCentralWidget(m_mainViewController);

    // What the storyboard's wake-up does: the button's delegate and the three link observers.
    m_remoteClientButton->setDelegate(this);
    // The callbacks capture this window, so they must be removed before it goes; the destructor
    // does that.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(SocketController::kServerConnectionChangedNotification),
                       [this](const Notification &) { updateServerStateItems(); });
    center.addObserver(this, QLatin1String(SocketClient::kHostListDidChangeNotification),
                       [this](const Notification &) { updateServerStateItems(); });
    center.addObserver(this, QLatin1String(SocketController::kRemoteClientHostNameUpdatedNotification),
                       [this](const Notification &) { remoteClientHostNameChanged(); });

    m_mainViewController->awakeFromNib();
    m_mainViewController->viewDidLoad();
}

MainWindow::~MainWindow()
{
    // The content view is a child widget and is destroyed only later, by the base class. Dropping
    // the delegate first keeps events that arrive during teardown from being handed on.
    m_mainWindowDelegate.clear();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainWindow::makeToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("MainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // The main window's own context menu lists the toggle actions of its toolbars. Hiding this
    // one, together with the policy below, keeps the user from switching the toolbar off and
    // losing the search field.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    auto *bar = new QWidget(m_toolbar);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);

    // Invisible: it holds the focus the window's activation hands out, and keeps no text.
    m_hackSearchField = new HackSearchField(bar);
    m_hackSearchField->setFixedSize(1, 1);
    m_hackSearchField->setFrame(false);
    m_hackSearchField->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    layout->addWidget(m_hackSearchField);
    // The stretch takes up the spare width and pushes the host button and the search field to the
    // right edge.
    layout->addStretch(1);

    // The button sits in a wrapper without a layout, so its size is set by hand in
    // applyButtonWidth. The wrapper is what reserves room in the toolbar.
    m_remoteClientWrapperView = new QWidget(bar);
    m_remoteClientWrapperView->setFixedHeight(kRemoteClientButtonHeight);
    m_remoteClientButton =
        new TriangleButtonView(QRect(0, 0, 0, kRemoteClientButtonHeight), m_remoteClientWrapperView);
    // Host names come from other computers: never read as markup.
    m_remoteClientButton->textField()->setTextFormat(Qt::PlainText);
    m_remoteClientButton->hide();
    // Needs both the wrapper and the button to exist. Zero width keeps the hidden button from
    // leaving a gap of its own size.
    applyButtonWidth(0);
    layout->addWidget(m_remoteClientWrapperView);

    m_toolbarSearchField = new SearchField(bar);
    m_toolbarSearchField->setObjectName(QStringLiteral("ToolbarSearchField"));
    m_toolbarSearchField->setPlaceholderText(tr("Search"));
    m_toolbarSearchField->setFixedWidth(kSearchFieldWidth);
    // Cancelling goes straight to the search controller, whereas Return goes through
    // searchBarAction to the delegate.
    m_toolbarSearchField->setCancelSearch([] { SearchController::sharedController().cancelSearch(); });
    connect(m_toolbarSearchField, &QLineEdit::returnPressed, this, &MainWindow::searchBarAction);
    layout->addWidget(m_toolbarSearchField);

    m_toolbar->addWidget(bar);
    // Lets the container fill the toolbar; at its preferred width the stretch would have nothing
    // to take up.
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MainWindow::applyButtonWidth(qreal width)
{
    m_remoteClientButtonWidth = width;
    // Rounded up so the text is not clipped: 123.2 becomes 124 pixels. The unrounded width is what
    // the member keeps.
    const int pixels = int(std::ceil(width));
    m_remoteClientWrapperView->setFixedWidth(pixels);
    m_remoteClientButton->setGeometry(0, 0, pixels, kRemoteClientButtonHeight);
}

void MainWindow::remoteClientHostNameChanged()
{
    updateServerStateItems();
}

// Three cases: a connected host shows the prefix and its name, no connection but known hosts shows
// the local title, and neither hides the button and gives up its space.
void MainWindow::updateServerStateItems()
{
    QString text;
    const QString server = m_link->clientHostName();
    if (!server.isEmpty())
        text = QLatin1String(kConnectedToPrefix) + server;
    else if (!m_link->hostList().isEmpty())
        text = QLatin1String(kLocalTitle);

    if (!text.isEmpty()) {
        m_remoteClientButton->show();
        const QFontMetricsF metrics(m_remoteClientButton->textField()->font());
        // The width is measured from the text about to be set, not from what the label holds now.
        // A long host name is capped, so it cannot push the search field out of the toolbar.
        qreal width = metrics.horizontalAdvance(text) + kTextPadding + m_remoteClientButton->triangleWidth();
        if (width >= kMaxButtonWidth)
            width = kMaxButtonWidth;
        applyButtonWidth(width);
        m_remoteClientButton->resizeToWidth(width);
        m_remoteClientButton->textField()->setText(text);
    } else {
        m_remoteClientButton->hide();
        applyButtonWidth(0);
    }

    // An open menu may list hosts that are out of date, so it is closed and not updated. The
    // member is cleared first, so the aboutToHide handler no longer recognises the menu and skips
    // menuDidClose.
    if (QMenu *menu = m_remoteClientMenu.data()) {
        m_remoteClientMenu.clear();
        menu->close();
    }
}

void MainWindow::triangleButtonSelected()
{
    ShortcutFocusRule::restore(nullptr, this);

    const QString current = m_link->clientHostName();
    if (QMenu *old = m_remoteClientMenu.data()) {
        m_remoteClientMenu.clear();
        old->close();
    }
    auto *menu = new QMenu(this);
    // The popup call below returns at once, so no code here waits to delete the menu; it deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("RemoteClientMenu"));
    m_remoteClientMenu = menu;
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // A menu that has already been replaced must not clear the pointer to its successor. The
        // captured pointer is only compared, never followed.
        if (m_remoteClientMenu == menu)
            menuDidClose();
    });

    // With hosts A, B, C and B connected, the loop gives A, then B A, then B A C; the disconnect
    // entry is then put in front, giving Disconnect, B, A, C.
    QList<QAction *> items;
    for (const QString &name : m_link->hostList()) {
        auto *item = new QAction(menuTitle(name), menu);
        item->setData(name);
        // The name is captured by value, because the loop variable is gone by the time the item is
        // chosen. It is the plain name, not the escaped title.
        connect(item, &QAction::triggered, this, [this, name] { clientMenuItemSelected(name); });
        if (name == current) {
            item->setCheckable(true);
            item->setChecked(true);
            items.prepend(item);
        } else {
            items.append(item);
        }
    }
    // Depends only on being connected, so it is offered even when the connected host is missing
    // from the list.
    if (!current.isEmpty()) {
        auto *disconnect = new QAction(QLatin1String(kDisconnectTitle), menu);
        connect(disconnect, &QAction::triggered, this, &MainWindow::clientMenuItemLocal);
        items.prepend(disconnect);
    }
    menu->addActions(items);

    // The menu's right edge on the button's, kMenuOffset below it.
    const QRect frame = m_remoteClientButton->geometry();
    // The size hint is right only once the actions are added. A button at x 0 that is 160 wide
    // with a menu 200 wide gives x = -40, so the menu reaches out to the left and the right edges
    // line up.
    const QPoint corner(frame.x() + frame.width() - menu->sizeHint().width(), frame.y() + frame.height() + kMenuOffset);
    const QPoint inWrapper =
        m_remoteClientButton->parentWidget()->mapTo(m_remoteClientWrapperView, corner);
    m_remoteClientMenuOrigin = m_remoteClientWrapperView->mapToGlobal(inWrapper);
    menu->popup(m_remoteClientMenuOrigin);
}

void MainWindow::menuDidClose()
{
    m_remoteClientMenu.clear();
}

void MainWindow::clientMenuItemLocal()
{
    m_link->connectToSelf();
}

void MainWindow::clientMenuItemSelected(const QString &name)
{
    // The list is read again at the moment of choosing. If the host has disappeared while the menu
    // was open, nothing happens.
    for (const QString &host : m_link->hostList()) {
        if (host == name)
            m_link->connectToHostName(host);
    }
}

void MainWindow::searchBarAction()
{
    if (MainWindowDelegate *delegate = m_mainWindowDelegate.get())
        delegate->toolbarSearchAction();
}

void MainWindow::selectSearchField()
{
    m_toolbarSearchField->becomeFirstResponder();
    // Selecting the old term lets the next typed character replace it.
    if (!m_toolbarSearchField->text().isEmpty())
        m_toolbarSearchField->selectAll();
    // Typed letters have to reach the field and not act as shortcuts. The content view's focus
    // rule brings the shortcuts back according to the user's setting.
    ShortcutFocusRule::switchOff();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (MainWindowDelegate *delegate = m_mainWindowDelegate.get())
        delegate->windowDidResize();
    // Qt sends no event for the end of a live resize, so the end is inferred from this delay. The
    // delegate is fetched again when the timer fires, as it may have changed or gone since.
    m_resizeSettleTimer->start(kResizeSettleMs, false, this, [this] {
        if (MainWindowDelegate *delegate = m_mainWindowDelegate.get())
            delegate->windowDidEndLiveResize();
    });
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // This handler also receives font, style and window state changes, none of which concern the
    // delegate.
    if (event->type() != QEvent::ActivationChange)
        return;
    if (MainWindowDelegate *delegate = m_mainWindowDelegate.get()) {
        // The event carries no direction, so the window's present state tells gaining activation
        // from losing it.
        if (isActiveWindow())
            delegate->windowBecameActive();
        else
            delegate->windowResigned();
    }
}
