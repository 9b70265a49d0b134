#pragma once

#include <QLineEdit>

// The invisible focus holder of the panel and the main window: a field that can hold the
// keyboard focus but never keeps a character. Typed, pasted, dropped or composed text is
// refused before it reaches the field, so its text stays empty and no change is announced
// (textChanged, textEdited). Taking the focus leaves the shortcut switch as it is: opening the
// panel does not silence the shortcuts. Main thread only.
class HackSearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit HackSearchField(QWidget *parent = nullptr);
};
