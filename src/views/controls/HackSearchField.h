#pragma once

#include <QLineEdit>

// The invisible focus holder of the panel and the main window: a field that can hold the
// keyboard focus but never keeps a character. Typed, pasted, dropped or composed text is
// refused before it reaches the field, so its text stays empty and no change is announced
// (textChanged, textEdited). Taking the focus leaves the shortcut switch as it is: opening the
// panel does not silence the shortcuts. Main thread only.
//
// It is read-only underneath: an editable QLineEdit with the focus blinks its cursor, which
// repaints the field (and talks to the display server) twice a second for as long as the
// window stays active, for a cursor one pixel wide that nobody sees. A read-only field
// blinks nothing. Typed characters are still taken here (a read-only field would pass them
// on to the window), so typing goes nowhere, as before.
class HackSearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit HackSearchField(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
