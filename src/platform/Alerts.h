#pragma once

#include <QString>
#include <QStringList>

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
};

namespace Alerts {

// Shows `alert` through the installed presenter and returns its answer. Meant for the main
// thread; a call from another thread is carried to the main thread and waits there for the
// answer (so the main thread must not be waiting on that caller). With no presenter
// installed (a headless run) the title and message are logged to "trovine.platform" and the
// answer is 0, the first button.
int show(const Alert &alert);
int show(const QString &title, const QString &message);

// Installs `presenter` (not owned); nullptr removes it.
void setPresenter(AlertPresenter *presenter);
AlertPresenter *presenter();

} // namespace Alerts
