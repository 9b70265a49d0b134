#pragma once

#include <QPushButton>

// A push button that shows the pointing-hand cursor anywhere over it, whatever its size;
// nothing else differs from a push button. Main thread only.
class CursorButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CursorButton(QWidget *parent = nullptr);
};
