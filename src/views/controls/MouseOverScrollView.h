#pragma once

#include "model/WeakDelegate.h"
#include "views/controls/MouseOverScrollViewDelegate.h"

#include <QScrollArea>

// The scroll view of the result pages: scrolls with the wheel like any scroll area, then tells
// its delegate (after the content moved), because content scrolling under a still pointer
// brings no enter or leave to the views on it. Without a delegate it still scrolls. Main
// thread only.
class MouseOverScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit MouseOverScrollView(QWidget *parent = nullptr);

    MouseOverScrollViewDelegate *mouseOverScrollViewDelegate() const { return m_delegate.get(); }
    template <typename T>
    void setMouseOverScrollViewDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    WeakDelegate<MouseOverScrollViewDelegate> m_delegate;
};
