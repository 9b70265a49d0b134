#pragma once

#include <QWidget>

// A background view that hands the keyboard back to the shortcuts: a left click on it (outside
// any child that takes the click itself) restores the shortcut switch from "Hotkeys Enabled",
// moves the focus to the view's parent (or, for a window of its own, takes it from whatever
// holds it), which ends any editing, and goes no further up the widget tree. Subclasses that
// keep mousePressEvent inherit the behaviour. Main thread only.
class MouseDownView : public QWidget
{
    Q_OBJECT

public:
    explicit MouseDownView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
