#pragma once

#include "views/cells/WindowSongCell.h"

#include "views/controls/ImageView.h"

// The row of the favourites list (My Likes): title, artist and album, the service icons (32
// wide, 4 apart), an alert icon in their place when none shows, and the heart, always visible
// (the list sets it on). The highlight recolours only the title. Icon plays report
// "play_favorite", which carries no location.
class MainFavoriteSongCell : public WindowSongCell
{
    Q_OBJECT

public:
    static constexpr char kAlertToolTip[] = "No service can play this track now";

    explicit MainFavoriteSongCell(QWidget *parent = nullptr);

    ImageView *alertIcon() const { return m_alertIcon; }

    // The list's fill: labels, icons and alert, the heart on, musicItem and the row as the
    // track's delegate.
    void fill(const std::shared_ptr<Track> &track);

    void showHighlightButtons() override { highlightTitle(true, nullptr, false); }
    void hideHighlightButtons() override { highlightTitle(false, nullptr, false); }

protected:
    // The icon rule, then the alert: shown exactly when no icon is visible.
    bool applyIconRule() override;
    void reportIconPlay(const std::shared_ptr<Track> &track, MusicItemSourceType source) override;
    void layoutRow() override;

private:
    QPointer<ImageView> m_alertIcon;
};
