#pragma once

class HoverTextButton;

// Told of every assignment of a HoverTextButton's mouseOver, after the flag is stored and
// before the title's colour changes. Held weakly (WeakDelegate): the implementer is a
// QObject. Called on the main thread.
class HoverTextButtonDelegate
{
public:
    virtual ~HoverTextButtonDelegate() = default;
    virtual void hoverTextButtonMouseOverStateChanged(HoverTextButton *button) = 0;
};
