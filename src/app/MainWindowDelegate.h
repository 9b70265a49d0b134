#pragma once

// What the main window hands on to its content controller: the toolbar search field's action
// and the window's own events (size changes, the end of a resize, activation changes). Held
// weakly (WeakDelegate): the implementer is a QObject. Called on the main thread.
class MainWindowDelegate
{
public:
    virtual ~MainWindowDelegate() = default;
    // The toolbar search field was confirmed; the delegate reads the field itself.
    virtual void toolbarSearchAction() = 0;
    // Every size change of the window.
    virtual void windowDidResize() {}
    // Once, when the size has settled after a run of changes.
    virtual void windowDidEndLiveResize() {}
    // The window became the active one / stopped being it.
    virtual void windowBecameActive() {}
    virtual void windowResigned() {}
};
