#pragma once

#include "views/cells/SongCell.h"

// The song row of the drop-down panel's search results: title over artist, and the service
// icons at the right, each 32 wide with 8 before it, the first included. No heart; the
// highlight changes only the fill. Icon plays report "track_play" from the panel.
class SearchResultSongCell : public SongCell
{
    Q_OBJECT

public:
    static constexpr qreal kDefaultIconSpacing = 8.0;

    explicit SearchResultSongCell(QWidget *parent = nullptr);

    SearchResultCellLabel *titleLabel() const { return m_trackName; }
    SearchResultCellLabel *artistLabel() const { return m_artistLabel; }
    qreal iTunesServiceWidthConstraint() const { return m_icons.slot(0).width; }
    qreal spotifyServiceWidthConstraint() const { return m_icons.slot(1).width; }
    qreal rdioServiceWidthConstraint() const { return m_icons.slot(2).width; }
    qreal iTunesServiceSpacingConstraint() const { return m_icons.slot(0).spacing; }
    qreal spotifyServiceSpacingConstraint() const { return m_icons.slot(1).spacing; }
    qreal rdioServiceSpacingConstraint() const { return m_icons.slot(2).spacing; }

    // The panel's fill: labels, musicItem, the row as the track's delegate, then the icons.
    void fill(const std::shared_ptr<Track> &track);

protected:
    void reportIconPlay(const std::shared_ptr<Track> &track, MusicItemSourceType source) override;
    void layoutRow() override;

private:
    QPointer<SearchResultCellLabel> m_artistLabel;
};
