#pragma once

#include "views/cells/WindowSongCell.h"

// The row of an album page's track table: number ("7."; none for a song without one), the
// service icons (32 wide, 4 apart) in a holder whose width only the table sets
// (iconsWrapperWidthConstraint: 36 for each service shown, an icon and the gap after it), the
// title after the holder, and the favourite heart. The first shown icon stands at the
// holder's left edge, so the title keeps that 4-pixel gap after the last one. While
// highlighted the title and the number are blue and an off heart shows; at rest both are
// black and an off heart hides. Icon plays report "track_play" from the window.
class TrackListSongCell : public WindowSongCell
{
    Q_OBJECT

public:
    static constexpr int kNumberWidth = 32;
    // Where the icon holder starts; the title follows the holder.
    static constexpr int kIconsLeft = 48;

    explicit TrackListSongCell(QWidget *parent = nullptr);

    SearchResultCellLabel *trackNumber() const { return m_trackNumber; }
    qreal iconsWrapperWidthConstraint() const { return m_iconsWrapperWidth; }
    void setIconsWrapperWidthConstraint(qreal width);

    // The table's fill: number, title, icons, the heart on and visible for a favourite, off
    // otherwise (shown only while highlighted), musicItem and the row as the track's delegate.
    void fill(const std::shared_ptr<Track> &track);

    void showHighlightButtons() override { highlightTitle(true, m_trackNumber, true); }
    void hideHighlightButtons() override { highlightTitle(false, m_trackNumber, true); }

protected:
    void layoutRow() override;

private:
    QPointer<SearchResultCellLabel> m_trackNumber;
    // Until the table sets it: room for all three icons, each with the gap after it.
    qreal m_iconsWrapperWidth = 3 * (kDefaultIconWidth + kDefaultIconSpacing);
};
