/*
 * Sets Qt's password echo mode at construction; all other behaviour is TextField's.
 */
#include "views/controls/SecureTextField.h"

SecureTextField::SecureTextField(QWidget *parent)
    : TextField(parent)
{
    setEchoMode(QLineEdit::Password);
}
