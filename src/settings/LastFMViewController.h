#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class ProgressSpinner;
class QLabel;
class QStackedLayout;
class WebView;

// The content of the Last.fm window: the Last.fm page on which the user signs in and lets
// Trovine use the account.
//
// Each time the window comes on screen the view asks LastFMController for a fresh
// authorisation page (a new token) without waiting for it: a label and a spinner show
// meanwhile and the window stays responsive. The page then loads in a web view made for it,
// which fills the window and follows its size (the page scrolls inside it). The view loads
// that address and https pages only; its browsing storage is private and kept in memory, so
// nothing of the sign-in stays on disk (the session key is what persists, fetched by the shell
// when the window closes). When no address comes (no answer, an error, no token) a "Connection
// Error" sheet says so and the waiting display stays until the window goes.
//
// While shown, the keyboard shortcuts are off so typing into the page cannot trigger them;
// when the window goes they take the stored "Hotkeys Enabled" again (missing: they stay off),
// any load stops, the web view is released and an answer still to come is dropped.
//
// States: idle (neither flag), fetching (`loading`, from the appearance until a frame finished
// loading), shown (`loaded`). An appearance in any state but idle fetches nothing. Main thread
// only.
class LastFMViewController : public QWidget
{
    Q_OBJECT

public:
    explicit LastFMViewController(QWidget *parent = nullptr);
    ~LastFMViewController() override;

    bool loaded() const { return m_loaded; }
    bool loading() const { return m_loading; }
    QLabel *connectionLabel() const { return m_connectionLabel; }
    ProgressSpinner *progressIndicator() const { return m_progressIndicator; }
    // The page's view; null until an address came on this appearance, and after the window went.
    WebView *webView() const { return m_webView.get(); }
    // Whether the page may go to `url`: the authorisation address it was given, or https.
    static bool allowsNavigation(const QUrl &url, const QUrl &authorizationURL);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startAuthorization();
    void authorizationURLArrived(const std::optional<QUrl> &url);
    void frameLoadFinished();
    void setWaiting(bool waiting);

    QStackedLayout *m_stack = nullptr;
    QWidget *m_waitingView = nullptr;
    QWidget *m_webViewContainer = nullptr;
    QLabel *m_connectionLabel = nullptr;
    ProgressSpinner *m_progressIndicator = nullptr;
    std::unique_ptr<WebView> m_webView;
    // The running token request's context: destroying it drops the answer.
    std::unique_ptr<QObject> m_request;
    bool m_loaded = false;
    bool m_loading = false;
};
