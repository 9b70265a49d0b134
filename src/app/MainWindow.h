#pragma once

#include "app/MainWindowDelegate.h"
#include "app/RemoteClientLink.h"
#include "model/WeakDelegate.h"
#include "views/controls/TriangleButtonViewDelegate.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include <memory>

class HackSearchField;
class MainViewController;
class QAction;
class QToolBar;
class SearchField;
class Timer;
class TriangleButtonView;

// The main window, made once by the shell and kept for the run; its content is the main view
// controller. The toolbar holds the remote-client button (whether this computer controls
// another over the remote link, with a menu of the computers found) and the search field.
//
// The remote-client button shows "Connected to <server>" while linked as a client, "Local"
// while other computers are known, and nothing (hidden, width 0) otherwise; it is refreshed at
// every "ServerConnectionChanged", "SocketHostListDidChange" and "RemoteClientHostNameUpdated",
// each of which also closes an open host menu. Host names come from other computers: they are
// shown as plain text, a menu title doubles "&", and a choice compares the name kept in the
// item, never the title shown.
//
// hackSearchField is an invisible focus holder: the window's activation gives it the keyboard
// focus, so the toolbar field takes it (and the shortcuts go off) only when asked to.
//
// Window events go to mainWindowDelegate: every size change (windowDidResize) and, since a
// desktop window tells no end of a live resize, windowDidEndLiveResize once the size has been
// still for kResizeSettleMs (on the Scheduler); activation changes. Main thread only.
class MainWindow : public QMainWindow, public TriangleButtonViewDelegate
{
    Q_OBJECT

public:
    static constexpr char kTitle[] = "Trovine";
    static constexpr char kConnectedToPrefix[] = "Connected to ";
    static constexpr char kLocalTitle[] = "Local";
    static constexpr char kDisconnectTitle[] = "Disconnect";
    static constexpr qreal kTextPadding = 6.0;
    static constexpr qreal kMaxButtonWidth = 400.0;
    static constexpr int kMenuOffset = 5;
    static constexpr int kResizeSettleMs = 200;
    static constexpr int kRemoteClientButtonHeight = 22;

    // `link`: the remote link the button reads and drives; the link controller when null.
    explicit MainWindow(std::unique_ptr<RemoteClientLink> link = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    MainViewController *mainViewController() const { return m_mainViewController; }

    SearchField *toolbarSearchField() const { return m_toolbarSearchField; }
    HackSearchField *hackSearchField() const { return m_hackSearchField; }
    QWidget *remoteClientWrapperView() const { return m_remoteClientWrapperView; }
    TriangleButtonView *remoteClientButton() const { return m_remoteClientButton; }
    qreal remoteClientButtonWidthConstraint() const { return m_remoteClientButtonWidth; }
    // The host menu while it is open; null otherwise.
    QMenu *remoteClientMenu() const { return m_remoteClientMenu.data(); }
    // Where the last host menu was asked to open (its top-left corner, global).
    QPoint remoteClientMenuOrigin() const { return m_remoteClientMenuOrigin; }

    MainWindowDelegate *mainWindowDelegate() const { return m_mainWindowDelegate.get(); }
    template <typename T>
    void setMainWindowDelegate(T *delegate)
    {
        m_mainWindowDelegate.set(delegate);
    }

    void remoteClientHostNameChanged();
    void updateServerStateItems();
    void triangleButtonSelected() override;
    void menuDidClose();
    void clientMenuItemLocal();
    // `name`: the host name kept in the chosen item.
    void clientMenuItemSelected(const QString &name);
    void searchBarAction();
    void selectSearchField();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void makeToolbar();
    void applyButtonWidth(qreal width);

    std::unique_ptr<RemoteClientLink> m_link;
    WeakDelegate<MainWindowDelegate> m_mainWindowDelegate;
    QToolBar *m_toolbar = nullptr;
    SearchField *m_toolbarSearchField = nullptr;
    HackSearchField *m_hackSearchField = nullptr;
    QWidget *m_remoteClientWrapperView = nullptr;
    TriangleButtonView *m_remoteClientButton = nullptr;
    qreal m_remoteClientButtonWidth = 0;
    QPointer<QMenu> m_remoteClientMenu;
    QPoint m_remoteClientMenuOrigin;
    MainViewController *m_mainViewController = nullptr;
    std::unique_ptr<Timer> m_resizeSettleTimer;
};
