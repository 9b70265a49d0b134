#pragma once

class HoverView;

// Told of every assignment of a HoverView's mouseOver, after the flag is stored and before the
// fill changes. Held weakly (WeakDelegate): the implementer is a QObject. Called on the main
// thread.
class HoverViewDelegate
{
public:
    virtual ~HoverViewDelegate() = default;
    virtual void hoverViewMouseOverStateChanged(HoverView *view) = 0;
};
