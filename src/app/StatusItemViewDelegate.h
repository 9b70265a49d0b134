#pragma once

// Told by the status item view of clicks and of every recomputation of its size. Main thread.
class StatusItemViewDelegate
{
public:
    virtual ~StatusItemViewDelegate() = default;

    // The view was clicked.
    virtual void statusItemSelected() = 0;
    // The view's size was recomputed, also when it stayed the same.
    virtual void statusItemFrameUpdated() = 0;
};
