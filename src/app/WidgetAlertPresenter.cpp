#include "app/WidgetAlertPresenter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>

namespace {

// A message box refuses to close while none of its buttons is the escape button, and a window
// that refuses to close holds up the application's quit. Closing an alert answers no button.
class AlertBox : public QMessageBox
{
protected:
    void closeEvent(QCloseEvent *event) override { QDialog::closeEvent(event); }
};

QMessageBox::Icon icon(Alert::Style style)
{
    switch (style) {
    case Alert::Style::Informational:
        return QMessageBox::Information;
    case Alert::Style::Critical:
        return QMessageBox::Critical;
    case Alert::Style::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// The index of `button` among the box's alert buttons, -1 for none of them.
int indexOf(const QMessageBox *box, const QAbstractButton *button)
{
    const QList<QVariant> buttons = box->property("alertButtons").toList();
    for (int index = 0; index < buttons.size(); ++index) {
        if (buttons[index].value<QObject *>() == button)
            return index;
    }
    return -1;
}

} // namespace

QMessageBox *WidgetAlertPresenter::makeBox(const Alert &alert)
{
    auto *box = new AlertBox;
    box->setWindowTitle(QStringLiteral("Trovine"));
    box->setIcon(icon(alert.style));
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    // The box makes its informative text a label of its own that takes markup when the text
    // looks like it and opens the links it holds: a player's error message ("<b>…</b>",
    // "<img src=…>") must show as it was written, and open nothing.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
        informative->setTextInteractionFlags(informative->textInteractionFlags() & ~Qt::LinksAccessibleByMouse
                                             & ~Qt::LinksAccessibleByKeyboard);
    }
    QList<QVariant> buttons;
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (int index = 0; index < titles.size(); ++index) {
        // AcceptRole for all: the box lays them out in the alert's order.
        QPushButton *button = box->addButton(titles[index], QMessageBox::AcceptRole);
        if (index == 0)
            box->setDefaultButton(button);
        buttons.append(QVariant::fromValue<QObject *>(button));
    }
    box->setProperty("alertButtons", buttons);
    return box;
}

int WidgetAlertPresenter::present(const Alert &alert)
{
    std::unique_ptr<QMessageBox> box(makeBox(alert));
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    return indexOf(box.get(), box->clickedButton());
}

void WidgetAlertPresenter::presentAsync(const Alert &alert, QObject *context, std::function<void(int)> answered)
{
    QMessageBox *box = makeBox(alert);
    if (auto *window = qobject_cast<QWidget *>(alert.sheetWindow.data())) {
        box->setParent(window, box->windowFlags() | Qt::Sheet);
        box->setWindowModality(Qt::WindowModal);
    } else {
        box->setWindowModality(Qt::NonModal);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto answer = std::make_shared<std::function<void(int)>>(std::move(answered));
    QObject::connect(box, &QMessageBox::finished, box, [box, answer] {
        if (*answer) {
            const auto once = std::exchange(*answer, nullptr);
            once(indexOf(box, box->clickedButton()));
        }
    });
    if (context) {
        // Its reason is gone: closed, answering nobody (the box goes with it, WA_DeleteOnClose).
        QObject::connect(context, &QObject::destroyed, box, [box, answer] {
            *answer = nullptr;
            box->close();
        });
    }
    m_openBox = box;
    box->show();
    box->raise();
}
