#pragma once

#include <QLineEdit>

// The invisible focus holder of the panel and the main window: a field that can hold the
// keyboard focus but never keeps a character. Typed, pasted, dropped or composed text is
// refused before it reaches the field, so its text stays empty and no change is announced
// (textChanged, textEdited). Taking the focus leaves the shortcut switch as it is: opening the
// panel does not silence the shortcuts. Main thread only.
//
// Its cursor never blinks: an editable QLineEdit that takes the focus starts a blink timer
// that repaints the field (and talks to the display server) twice a second for as long as
// the window stays active, for a cursor one pixel wide that nobody sees. Taking the focus
// therefore skips QLineEdit's own focus-in steps (cursor blink, select-all on Tab, completer),
// none of which an invisible field needs; keys still reach it as before.
class HackSearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit HackSearchField(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
