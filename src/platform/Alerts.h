#pragma once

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
};

class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert and returns the index of the button chosen (0 for the first); -1 when
    // it could not be shown.
    virtual int present(const Alert &alert) = 0;
    // Shows the alert without waiting and calls `completion` with the chosen button's index
    // (-1 when it could not be shown) once the user closed it, on the main thread, never
    // before open() returned. The default asks present() in a later turn of the event loop.
    virtual void open(const Alert &alert, std::function<void(int)> completion);
};

namespace Alerts {

// Shows `alert` through the installed presenter and returns its answer. Meant for the main
// thread; a call from another thread is carried to the main thread and waits there for the
// answer (so the main thread must not be waiting on that caller). With no presenter
// installed (a headless run) the title and message are logged to "trovine.platform" and the
// answer is 0, the first button.
int show(const Alert &alert);
int show(const QString &title, const QString &message);

// Shows `alert` without blocking: returns at once; `completion` (may be empty) runs on the
// main thread with the answer once the alert was closed, never inside this call. Main
// thread. With no presenter installed the alert is logged and the answer is 0.
void open(const Alert &alert, std::function<void(int)> completion);

// Installs `presenter` (not owned); nullptr removes it.
void setPresenter(AlertPresenter *presenter);
AlertPresenter *presenter();

} // namespace Alerts
