#pragma once

class HoverButton;

// Told of every assignment of a HoverButton's mouseOver, after the flag is stored and before
// the shown image changes; reads button->mouseOver() for the new state. Held weakly
// (WeakDelegate): the implementer is a QObject. Called on the main thread.
class HoverButtonDelegate
{
public:
    virtual ~HoverButtonDelegate() = default;
    virtual void hoverButtonMouseOverStateChanged(HoverButton *button) = 0;
};
