#pragma once

#include <QLineEdit>

// A one-line text field that silences the keyboard shortcuts while the user types into it:
// a mouse press on it (any button: each gives it the focus) switches them off before the
// field handles the press, and so does taking the focus by Tab, Backtab or a mnemonic.
// The focus a window gives its first field on activation leaves the shortcuts as they are.
// Something else (a background click, the shell) restores them. Main thread only.
class TextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit TextField(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
};
