// The panel's now-playing controls: the eleven actions of the transport, volume, heart, footer
// and position buttons, and the redraws that re-read the playback controller on its
// notifications (never their user info).

#include "app/PanelViewController.h"

#include "model/CoreDataController.h"
#include "model/MusicItem.h"
#include "model/ReportEventLocation.h"
#include "model/Track.h"
#include "platform/ApplicationControl.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "players/MusicPlayer.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ImageButton.h"
#include "views/controls/ImageView.h"
#include "views/controls/iTunesVoteView.h"
#include "views/controls/PandoraVoteView.h"
#include "views/controls/scheme/BackgroundSchemeController.h"
#include "views/controls/ServiceHoverView.h"
#include "views/controls/VolumeSlider.h"

#include <QMouseEvent>
#include <QPushButton>

namespace {

constexpr char kSettingsButtonSelectedNotification[] = "SettingsButtonSelected";
constexpr char kShowFavoritesViewNotification[] = "Show Favorites View";
constexpr char kShowWindowViewNotification[] = "Show Window View";

PlayerController &playback()
{
    return PlayerController::sharedController();
}

void post(const char *name)
{
    NotificationCenter::defaultCenter().post(QLatin1String(name));
}

} // namespace

PanelViewController::NowPlayingService PanelViewController::nowPlayingService(const MusicPlayer *activePlayer)
{
    if (!activePlayer)
        return {};
    switch (activePlayer->type()) {
    case MusicPlayerType::iTunes:
        return {MusicItemSourceType::iTunes, true, false};
    case MusicPlayerType::Spotify:
        return {MusicItemSourceType::Spotify, false, false};
    case MusicPlayerType::Rdio:
        return {MusicItemSourceType::Rdio, false, false};
    case MusicPlayerType::Pandora:
        return {MusicItemSourceType::Pandora, false, true};
    case MusicPlayerType::Remote:
        break;
    }
    const auto *remote = dynamic_cast<const RemotePlayer *>(activePlayer);
    if (!remote)
        return {};
    const MusicItemSourceType source = remote->remoteSource();
    return {source, source == MusicItemSourceType::iTunes, source == MusicItemSourceType::Pandora};
}

// --- actions

void PanelViewController::previousButtonSelected()
{
    playback().previousTrack();
    fixFirstResponderStatus();
}

void PanelViewController::playButtonSelected()
{
    playback().playPause(false);
    fixFirstResponderStatus();
}

void PanelViewController::nextButtonSelected()
{
    playback().nextTrack();
    fixFirstResponderStatus();
}

void PanelViewController::muteButtonSelected()
{
    playback().toggleMute(m_volumeSlider->value());
    updateVolumeUI();
    fixFirstResponderStatus();
}

void PanelViewController::volumeSliderChanged(bool mouseDown)
{
    // The first change of a press records the value the press left, the knob already moved
    // under the pointer (a press that moves nothing keeps the value it found, recorded at the
    // press): dragging to 0 mutes, and the mute button then restores that level. The main
    // window's slider keeps the same level.
    if (mouseDown) {
        m_volumeSliderStartValue = m_volumeSlider->value();
        m_volumeSliderPressing = false;
    }
    const int value = m_volumeSlider->value();
    PlayerController &controller = playback();
    if (value <= 0 && m_volumeSliderStartValue != 0)
        controller.setOldVolume(int(m_volumeSliderStartValue));
    controller.setVolume(value);
    showMuteState();
    fixFirstResponderStatus();
}

bool PanelViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_volumeSlider) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                m_volumeSliderStartValue = m_volumeSlider->value();
                m_volumeSliderPressing = true;
            }
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            m_volumeSliderPressing = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PanelViewController::favoriteButtonSelected()
{
    if (const std::shared_ptr<Track> track = playback().currentTrack()) {
        CoreDataController::sharedController().toggleFavoriteTrack(track, ReportEventLocation::Panel);
        post(PlayerController::kNewTrackInfoAvailableNotification);
    }
    fixFirstResponderStatus();
}

void PanelViewController::settingsButtonSelected()
{
    fixFirstResponderStatus();
    post(kSettingsButtonSelectedNotification);
}

void PanelViewController::quitButtonSelected()
{
    fixFirstResponderStatus();
    (m_applicationControl ? *m_applicationControl : ApplicationControl::standard()).terminate();
}

void PanelViewController::showFavoritesButtonSelected()
{
    fixFirstResponderStatus();
    post(kShowFavoritesViewNotification);
}

void PanelViewController::queueButtonSelected()
{
    fixFirstResponderStatus();
    // The main window lists the servers found: each opening looks for them afresh.
    if (m_discoverHosts)
        m_discoverHosts();
    else
        SocketController::sharedController().discoverHosts();
    post(kShowWindowViewNotification);
}

void PanelViewController::trackPositionButtonSelected()
{
    playback().togglePlayerPositionType();
    updateTrackButton();
}

// --- redraws

void PanelViewController::updateTrackInfo()
{
    PlayerController &controller = playback();
    const std::shared_ptr<MusicPlayer> active = controller.activePlayer();
    NowPlayingService service = nowPlayingService(active.get());

    if (const std::shared_ptr<Track> track = controller.currentTrack()) {
        service.stars = service.stars && !track->name().isEmpty();
        m_artistLabel->setText(track->artistName());
        m_albumLabel->setText(track->albumName());
        m_trackLabel->setText(track->name());
        m_pandoraArtistLabel->setText(track->artistName());
        const bool favorite = track->isFavoriteTrack();
        m_favoriteButton->setChecked(favorite);
        m_favoriteButton->setToolTip(favorite ? tr("Unfavorite track") : tr("Favorite track"));
        m_favoriteButton->setHidden(track->isTrackType(ItemSourceType::AppleMusic));
    } else {
        for (ClickThroughTextField *field : {m_artistLabel, m_albumLabel, m_trackLabel, m_pandoraArtistLabel})
            field->setText(QString());
        m_trackPositionButton->setText(QString());
        m_pandoraStationLabel->hide();
        m_pandoraArtistLabel->hide();
        m_albumLabel->show();
        m_artistLabel->show();
        m_favoriteButton->setChecked(false);
        m_favoriteButton->setToolTip(QString());
        m_favoriteButton->show();
        service = {};
    }
    m_serviceHoverView->setSourceType(service.source);
    setVoteViewsVisible(service.stars, service.thumbs);
    if (service.stars)
        updateiTunesRating();
}

std::optional<int> PanelViewController::iTunesRating() const
{
    return playback().getiTunesRating();
}

bool PanelViewController::iTunesRatingSettable() const
{
    return playback().canSetiTunesRating();
}

void PanelViewController::updateiTunesRating()
{
    const std::optional<int> rating = iTunesRating();
    m_itunesVoteView->setCurrentVote(rating ? iTunesVoteCounts::fromRating(*rating) : iTunesVoteCount::None);
    // A click the player cannot keep would show a rating that is not there.
    m_itunesVoteView->setTakesClicks(iTunesRatingSettable());
    // The local player's own Apple Music tracks cannot be rated.
    if (const std::shared_ptr<MusicPlayer> active = playback().activePlayer()) {
        const std::shared_ptr<Track> own = active->getCurrentTrack();
        if (own && own->isTrackType(ItemSourceType::AppleMusic))
            m_itunesVoteView->hide();
    }
}

void PanelViewController::newPandoraStationAvailable(const Notification &)
{
    const QString station = playback().pandoraStationName();
    const bool known = !station.isEmpty();
    if (known)
        m_pandoraStationLabel->setText(station);
    m_pandoraStationLabel->setVisible(known);
    m_pandoraArtistLabel->setVisible(known);
    m_artistLabel->setVisible(!known);
    m_albumLabel->setVisible(!known);
}

void PanelViewController::updateTrackButton()
{
    m_trackPositionButton->setText(playback().currentPlayerPositionString());
    QPalette palette = m_trackPositionButton->palette();
    palette.setColor(QPalette::ButtonText, BackgroundSchemeController::sharedController().controlColor());
    m_trackPositionButton->setPalette(palette);
}

void PanelViewController::updateVolumeUI()
{
    // A change made here is no user's: it must not come back as a slider action.
    const QSignalBlocker quiet(m_volumeSlider);
    m_volumeSlider->setValue(playback().currentVolume());
    // A volume the player has not told, or no player's, is not shown, nor stepped from.
    m_volumeSlider->setEnabled(playback().volumeShown());
    m_muteButton->setEnabled(playback().volumeShown());
    showMuteState();
}

void PanelViewController::showMuteState()
{
    const bool muted = playback().muted() && playback().volumeShown();
    m_muteButton->setChecked(muted);
    m_muteButton->setToolTip(muted ? tr("Unmute") : tr("Mute"));
}

void PanelViewController::updatePlayState()
{
    // 0 is playing; every other state (paused, stopped, a server's own values) offers play.
    const bool playing = playback().currentPlayState() == 0;
    m_playButton->setChecked(!playing);
    m_playButton->setToolTip(playing ? tr("Pause") : tr("Play"));
}

void PanelViewController::updateAlbumArt()
{
    const QImage art = playback().currentAlbumArt();
    m_albumArtView->setImage(art.isNull() ? MusicItem::sharedAlbumArtworkImage() : art);
}

void PanelViewController::setVoteViewsVisible(bool stars, bool thumbs)
{
    m_itunesVoteView->setVisible(stars);
    m_pandoraVoteView->setVisible(thumbs);
    layoutContent(); // the artist and album lines make room for them
}

// The two-state buttons show their "on" image while checked: play on is the play symbol, mute
// on the muted speaker, the heart on the filled heart.
void PanelViewController::applySchemeImages()
{
    const BackgroundSchemeController &scheme = BackgroundSchemeController::sharedController();
    m_previousButton->setImage(scheme.previousImage());
    m_nextButton->setImage(scheme.nextImage());
    m_playButton->setImage(m_playButton->isChecked() ? scheme.playImage() : scheme.pauseImage());
    m_muteButton->setImage(m_muteButton->isChecked() ? scheme.muteOnImage() : scheme.muteOffImage());
    m_favoriteButton->setImage(m_favoriteButton->isChecked() ? scheme.heartOnImage() : scheme.heartOffImage());
    m_volumeSlider->cell().setBarImage(scheme.sliderBarImage());
    m_volumeSlider->cell().setKnobImage(scheme.sliderKnobImage());
    m_volumeSlider->update();
    m_itunesVoteView->updateStarImages();
    m_pandoraVoteView->updateThumbImages();
}

void PanelViewController::connectNowPlayingControls()
{
    connect(m_previousButton, &QAbstractButton::clicked, this, &PanelViewController::previousButtonSelected);
    connect(m_playButton, &QAbstractButton::clicked, this, &PanelViewController::playButtonSelected);
    connect(m_nextButton, &QAbstractButton::clicked, this, &PanelViewController::nextButtonSelected);
    connect(m_muteButton, &QAbstractButton::clicked, this, &PanelViewController::muteButtonSelected);
    connect(m_favoriteButton, &QAbstractButton::clicked, this, &PanelViewController::favoriteButtonSelected);
    connect(m_settingsButton, &QAbstractButton::clicked, this, &PanelViewController::settingsButtonSelected);
    connect(m_quitButton, &QAbstractButton::clicked, this, &PanelViewController::quitButtonSelected);
    connect(m_showFavoritesButton, &QAbstractButton::clicked, this, &PanelViewController::showFavoritesButtonSelected);
    connect(m_queueButton, &QAbstractButton::clicked, this, &PanelViewController::queueButtonSelected);
    connect(m_trackPositionButton, &QAbstractButton::clicked, this, &PanelViewController::trackPositionButtonSelected);
    connect(m_dismissButton, &QAbstractButton::clicked, this, &PanelViewController::selectedDismissButton);
    // A press is seen (eventFilter) before the knob jumps to the pointer: its first change
    // follows it, if the knob moves at all. Later moves, the wheel and keys only change the value.
    m_volumeSlider->installEventFilter(this);
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this] { volumeSliderChanged(m_volumeSliderPressing); });
    for (ImageButton *button : {m_playButton, m_muteButton, m_favoriteButton})
        connect(button, &QAbstractButton::toggled, this, &PanelViewController::applySchemeImages);
}
