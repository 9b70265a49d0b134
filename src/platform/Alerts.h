#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

// A modal alert: where the user must act. Core code asks through Alerts::show(); the
// application installs the presenter that draws it; tests install a recording presenter.
struct Alert {
    enum class Style { Warning, Informational, Critical };

    QString title;
    QString message;
    QStringList buttons{QStringLiteral("OK")}; // first is the default
    Style style = Style::Warning;
    // Set: a sheet of this window (a widget), modal to it alone. Unset: not tied to a window.
    QPointer<QObject> sheetWindow{};
};

class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert and returns the index of the button chosen (0 for the first); -1 when
    // it could not be shown.
    virtual int present(const Alert &alert) = 0;
    // Shows the alert without waiting for the user and calls `answered` once with the index of
    // the button chosen (-1 when it could not be shown), on the main thread. Once `context` is
    // destroyed the alert closes, if still open, and `answered` is not called; a null context
    // leaves it to the user. A presenter that can only show alerts modally keeps this default,
    // which answers through present() (and so spins its nested event loop) and closes nothing.
    virtual void presentAsync(const Alert &alert, QObject *context, std::function<void(int)> answered)
    {
        Q_UNUSED(context);
        answered(present(alert));
    }
};

namespace Alerts {

// Shows `alert` through the installed presenter and returns its answer. Meant for the main
// thread; a call from another thread is carried to the main thread and waits there for the
// answer (so the main thread must not be waiting on that caller). With no presenter
// installed (a headless run) the title and message are logged to "trovine.platform" and the
// answer is 0, the first button.
int show(const Alert &alert);
int show(const QString &title, const QString &message);

// Shows `alert` without a nested event loop: the call returns at once, and `answered` gets the
// button index in a later turn of the main thread's event loop, never inside this call; not at
// all once `context` is destroyed, which also closes the alert if it is still open (an alert
// whose reason is gone is not left on screen: the caller gives each such alert a context of its
// own and destroys it then). A null context answers nobody and leaves the alert to the user.
// For code that must keep handling timers, player notices and link messages while the alert is
// open, without them running inside its own operation. With no presenter installed the alert
// is logged as by show() and the answer is 0. Main thread.
void showAsync(const Alert &alert, QObject *context, std::function<void(int)> answered);

// Installs `presenter` (not owned); nullptr removes it.
void setPresenter(AlertPresenter *presenter);
AlertPresenter *presenter();

} // namespace Alerts
