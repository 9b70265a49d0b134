#include "views/controls/HackSearchField.h"

#include <QFocusEvent>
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
}

void HackSearchField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
}
