#include "views/controls/HackSearchField.h"

#include <QKeyEvent>
#include <QValidator>

namespace {

// Accepts only the empty text, so every edit that would add a character is refused.
class EmptyTextValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override { return input.isEmpty() ? Acceptable : Invalid; }
};

} // namespace

HackSearchField::HackSearchField(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new EmptyTextValidator(this));
    setReadOnly(true);
}

void HackSearchField::keyPressEvent(QKeyEvent *event)
{
    QLineEdit::keyPressEvent(event);
    // What an editable field would have taken as text, this one takes and drops.
    const QString text = event->text();
    if (!event->isAccepted() && !text.isEmpty() && text.at(0).isPrint())
        event->accept();
}
