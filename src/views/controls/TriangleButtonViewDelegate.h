#pragma once

// Told when the button inside a TriangleButtonView is pressed. Held weakly (WeakDelegate): the
// implementer is a QObject. Called on the main thread.
class TriangleButtonViewDelegate
{
public:
    virtual ~TriangleButtonViewDelegate() = default;
    virtual void triangleButtonSelected() = 0;
};
