#pragma once

#include <QWidget>

// Base of the views that fill the main window's results area: the search results, the new
// releases, the top albums, an album's track list, and the Pandora, My Likes and Discover views.
// The main window shows one at a time and tells the shown one, through the two hooks, that it is
// being resized (repeatedly during a live resize, once for a resize in one step) and that a live
// resize has ended. Hidden views hear nothing; each lays itself out again when next shown.
// Main thread only.
class ResultsViewController : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double maxWidth READ maxWidth CONSTANT)

public:
    // The widest the content of a result view is laid out. A view that clamps a width uses the
    // smaller of this and its own width.
    static constexpr double kMaxWidth = 1470;

    explicit ResultsViewController(QWidget *parent = nullptr);

    double maxWidth() const { return kMaxWidth; }

    virtual void windowResized() {}
    virtual void windowResizing() {}
};
