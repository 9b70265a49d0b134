#pragma once

#include "views/cells/WindowSongCell.h"

// The row of the Songs table in the main window's search results: title, artist and album,
// the service icons (32 wide, 4 apart, packed from the left) and the favourite heart. While
// highlighted the title is blue and an off heart shows; at rest the title is black and an off
// heart hides. An on heart always shows. Icon plays report "track_play" from the window.
class MainSearchResultSongCell : public WindowSongCell
{
    Q_OBJECT

public:
    explicit MainSearchResultSongCell(QWidget *parent = nullptr);

    // The table's fill: labels, icons, the heart from the store (off hides it), musicItem and
    // the row as the track's delegate.
    void fill(const std::shared_ptr<Track> &track);

    void showHighlightButtons() override { highlightTitle(true, nullptr, true); }
    void hideHighlightButtons() override { highlightTitle(false, nullptr, true); }

protected:
    void layoutRow() override { layoutColumns(); }
};
