#pragma once

#include "platform/Alerts.h"

#include <QMessageBox>
#include <QPointer>


// The program's alerts as message boxes: the title as the box's text, the message as its
// informative text, both plain text (a peer's name or a server's error message is never
// read as markup), the buttons in the alert's order with the first as the default, and the
// icon of the alert's style.
//
// present() waits in the box's own event loop (application-modal); presentAsync() opens a box
// that blocks nothing (a sheet of the alert's window, modal to that window alone, when it
// names one) and answers when a button is pressed, or -1 when the box is closed
// otherwise (its close button or Escape), which the quit of the application does too; the
// destruction of its context closes it without an answer. Main thread only.
class WidgetAlertPresenter : public AlertPresenter
{
public:
    int present(const Alert &alert) override;
    void presentAsync(const Alert &alert, QObject *context, std::function<void(int)> answered) override;

    // The box shown without waiting last, while it is open.
    QMessageBox *openBox() const { return m_openBox; }

    // The box an alert is shown in, its buttons in order (not shown yet; the caller owns it).
    static QMessageBox *makeBox(const Alert &alert);

private:
    QPointer<QMessageBox> m_openBox;
};
