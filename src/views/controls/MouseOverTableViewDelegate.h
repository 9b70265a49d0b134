#pragma once

class MouseOverTableView;

// The owner of a MouseOverTableView: highlights the row reported and clears every highlight
// when the pointer leaves. Held weakly (WeakDelegate): the implementer is a QObject. Called
// on the main thread.
class MouseOverTableViewDelegate
{
public:
    virtual ~MouseOverTableViewDelegate() = default;
    // The row under the pointer is now `row` (-1: over no row).
    virtual void mouseOverRow(int row, MouseOverTableView *tableView) = 0;
    // The pointer has left the table.
    virtual void mouseOverNothing(MouseOverTableView *tableView) = 0;
};
