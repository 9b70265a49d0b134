/*
 * Fills and lays out a favourites row, putting an alert image by the service icons' place when
 * none of them shows. fill() sets the texts, hands the track to showItem(), then settles icons and
 * alert through applyIconRule(). Plays started from an icon are reported as favourite plays.
 */
#include "views/cells/MainFavoriteSongCell.h"

#include "model/Track.h"
#include "services/reporting/DataReporter.h"
#include "views/controls/BundleImage.h"
#include "views/controls/ImageView.h"

#include <algorithm>

namespace {
constexpr QSize kAlertSize(20, 20);
} // namespace

MainFavoriteSongCell::MainFavoriteSongCell(QWidget *parent)
    : WindowSongCell(true, parent)
{
    m_alertIcon = new ImageView(this);
    static const QImage alert = BundleImage::load(QStringLiteral("RowAlert"), kAlertSize);
    m_alertIcon->setImage(alert);
    m_alertIcon->setToolTip(QLatin1String(kAlertToolTip));
    m_alertIcon->setVisible(false);
    resize(600, kRowHeight);
}

void MainFavoriteSongCell::fill(const std::shared_ptr<Track> &track)
{
    m_trackName->setText(track->name());
    m_artistName->setText(track->artistName());
    m_albumName->setText(track->albumName());
    showItem(track);
    applyIconRule();
    // Set on without asking the track, unlike the search result row, which reads
    // isFavoriteTrack().
    setHeart(true);
}

bool MainFavoriteSongCell::applyIconRule()
{
    if (!SongCell::applyIconRule())
        return false;
    // Read after the base rule has run; when that returns false, the alert keeps the state it had.
    m_alertIcon->setVisible(!m_icons.anyVisible());
    return true;
}

void MainFavoriteSongCell::reportIconPlay(const std::shared_ptr<Track> &track, MusicItemSourceType source)
{
    DataReporter::sharedReporter().reportPlayFavorite(track, source);
}

void MainFavoriteSongCell::layoutRow()
{
    const int iconsLeft = layoutColumns();
    // With iconsLeft at 400 the alert starts at x 406.
    m_alertIcon->setGeometry(iconsLeft + 6, (kRowHeight - kAlertSize.height()) / 2, kAlertSize.width(),
                             kAlertSize.height());
}
