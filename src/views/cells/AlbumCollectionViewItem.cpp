/*
 * Shows one album as a tile with its art, title, artist, service icons and a track-list button,
 * and turns clicks into play requests or a notification. build() makes the widgets on first use,
 * or else drops the previous album, then fills the tile, connects it to the album and makes it the
 * album's delegate. unbind() empties the tile so that it can wait as a spare. Both rely on
 * dropAlbum() to cut the ties to the old album before the tile is used again. Subclasses differ
 * only in how they report a play started from a service icon.
 */
#include "views/cells/AlbumCollectionViewItem.h"

#include "model/Album.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "services/reporting/DataReporter.h"
#include "views/cells/ResultPlayRequests.h"
#include "views/cells/ServiceIconGroup.h"
#include "views/controls/BundleImage.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// The rows stack without gaps: the art ends at 17 + 176 = 193, where the album row starts, and
// that row ends at 193 + 17 = 210, where the artist row starts.
constexpr QRect kArtFrame(17, 17, 176, 176);
constexpr QRect kAlbumRowFrame(17, 193, 176, 17);
constexpr QRect kArtistRowFrame(17, 210, 176, 17);
// The service icons' top, below the artist row.
constexpr int kServiceIconTop =
    kArtistRowFrame.bottom() + 1 + int(AlbumCollectionViewItem::kServiceIconVerticalSpacing);
// The track-list button (its image is 27 by 19) is centred on the row of service icons
// beside it; 19 against 32 leaves it half a pixel above the exact centre.
constexpr QSize kListTracksSize(27, 19);
constexpr QRect kListTracksFrame(QPoint(166, kServiceIconTop + (int(AlbumCollectionViewItem::kServiceIconHeight)
                                                                  - kListTracksSize.height()) / 2),
                                 kListTracksSize);
// This order is also the icons' order from left to right, and its indexes are those of
// m_iconWidgets and m_icons. The loops over the services count to 3, so a change of length must
// reach them and both arrays.
constexpr MusicItemSourceType kServices[3] = {MusicItemSourceType::iTunes, MusicItemSourceType::Spotify,
                                              MusicItemSourceType::Rdio};

} // namespace

AlbumCollectionViewItem::AlbumCollectionViewItem(QWidget *parent)
    : QWidget(parent)
{
    // The child widgets wait for the first build(); until then m_artwork is null, which the other
    // methods use as the sign of a tile never built.
    resize(kTileSize);
}

AlbumCollectionViewItem::~AlbumCollectionViewItem()
{
    // Cut here, while the members that the connected lambdas use still exist; QObject's own
    // destructor would cut them only after those members are gone.
    disconnect(m_imageConnection);
    disconnect(m_sourcesConnection);
}

std::shared_ptr<Album> AlbumCollectionViewItem::album() const
{
    // Null when the tile shows nothing or the object is not an Album, so the click handlers test
    // the result before using it.
    return std::dynamic_pointer_cast<Album>(m_representedObject);
}

QString AlbumCollectionViewItem::albumTitle(const Album &album)
{
    // Disc 2 of "Name" reads "Name Disc 2"; disc numbers 0 and 1 leave the name alone.
    if (album.discNumber() >= 2)
        return album.name() + QStringLiteral(" Disc ") + QString::number(album.discNumber());
    return album.name();
}

QImage AlbumCollectionViewItem::sharedServiceIconImage(MusicItemSourceType service)
{
    return ServiceIconGroup::logo(service);
}

QImage AlbumCollectionViewItem::quickPlayImage()
{
    // Loaded on the first call and kept for the run, so a grid of many tiles loads the picture
    // once.
    static const QImage image = BundleImage::load(QStringLiteral("AlbumQuickPlay"), kArtFrame.size());
    return image;
}

QImage AlbumCollectionViewItem::listTracksOnImage()
{
    static const QImage image = BundleImage::load(QStringLiteral("ListTracks-On"), kListTracksFrame.size());
    return image;
}

QImage AlbumCollectionViewItem::listTracksOffImage()
{
    static const QImage image = BundleImage::load(QStringLiteral("ListTracks-Off"), kListTracksFrame.size());
    return image;
}

void AlbumCollectionViewItem::makeWidgets()
{
    m_artwork = new ImageView(this);
    m_artwork->setGeometry(kArtFrame);

    // Made after the artwork and with the same frame, so it lies over the art and takes the clicks
    // made on it.
    m_quickPlayButton = new HoverButton(kArtFrame, this);
    m_quickPlayButton->setDelegate(this);
    m_quickPlayButton->setOnImage(quickPlayImage());
    // A click on the tile leaves the keyboard focus where it was.
    m_quickPlayButton->setFocusPolicy(Qt::NoFocus);
    connect(m_quickPlayButton, &QAbstractButton::clicked, this, &AlbumCollectionViewItem::quickPlayButtonSelected);

    m_albumName = SearchResultCellLabel::make(this, 13, true, Qt::black);
    m_albumName->setGeometry(kAlbumRowFrame);
    m_artistName = SearchResultCellLabel::make(this, 13, false, QColor(0x6e, 0x6e, 0x73));
    m_artistName->setGeometry(kArtistRowFrame);

    m_listTrackButton = new HoverButton(kListTracksFrame, this);
    m_listTrackButton->setDelegate(this);
    m_listTrackButton->setImage(listTracksOffImage());
    m_listTrackButton->setOffImage(listTracksOffImage());
    m_listTrackButton->setOnImage(listTracksOnImage());
    m_listTrackButton->setFocusPolicy(Qt::NoFocus);
    m_listTrackButton->setToolTip(QStringLiteral("Show tracks"));
    connect(m_listTrackButton, &QAbstractButton::clicked, this, &AlbumCollectionViewItem::listTracksButtonSelected);

    const int y = kServiceIconTop;
    for (int i = 0; i < 3; ++i) {
        // The x of 0 is a placeholder that updateServiceIcons() replaces when it shows the icon;
        // the y set here is kept.
        auto *icon = new SearchResultServiceIcon(QRect(0, y, int(kServiceIconWidth), int(kServiceIconHeight)), this);
        icon->setImage(sharedServiceIconImage(kServices[i]));
        // The tile's action replaces the icon's own route to its delegate: one receiver.
        disconnect(icon->playButton(), &QAbstractButton::clicked, icon, nullptr);
        // Each lambda captures its own copy of the service, so it does not depend on the loop's
        // index later.
        const MusicItemSourceType source = kServices[i];
        connect(icon->playButton(), &QAbstractButton::clicked, this, [this, source] { playButtonSelected(source); });
        icon->hide();
        m_iconWidgets[i] = icon;
    }
}

// The album must not be null, as it is read without a test. Dropping the old one has to come
// before m_representedObject is replaced, because dropAlbum() finds through it the album whose
// delegate to clear.
void AlbumCollectionViewItem::build(const std::shared_ptr<Album> &album)
{
    if (!m_artwork)
        makeWidgets();
    else
        dropAlbum();
    m_representedObject = album;
    m_artwork->setImage(album->image());
    m_albumName->setText(albumTitle(*album));
    m_artistName->setText(album->artistName());

    // The art follows the album's image; the tile follows its sources besides being its
    // delegate, so it stays right when another view takes the delegate.
    m_imageConnection = connect(album.get(), &MusicItem::imageChanged, this, [this](const QImage &image) {
        if (m_artwork)
            m_artwork->setImage(image);
    });
    m_sourcesConnection = connect(album.get(), &MusicItem::sourceTypeChanged, this, [this] { updateServiceIcons(); });
    album->setDelegate(this);
    // The signal tells only of later changes, so the icons for the sources the album already has
    // are set here.
    updateServiceIcons();
}

void AlbumCollectionViewItem::unbind()
{
    // This also covers a tile never built, which has no widgets to empty and returns just below.
    dropAlbum();
    if (!m_artwork)
        return;
    m_artwork->setImage(QImage());
    m_albumName->setText(QString());
    m_artistName->setText(QString());
    // The icon widgets stay for the next album; only the entries in m_icons, which stand for the
    // icons now shown, are cleared.
    for (int i = 0; i < 3; ++i) {
        m_iconWidgets[i]->hide();
        m_icons[i] = nullptr;
    }
}

void AlbumCollectionViewItem::dropAlbum()
{
    disconnect(m_imageConnection);
    disconnect(m_sourcesConnection);
    // The same album may have been given to another view since, and that view must keep its place
    // as delegate.
    if (m_representedObject && m_representedObject->delegate() == this)
        m_representedObject->clearDelegate();
    m_representedObject.reset();
    // Nothing of the album shown before stays: no art, texts or icons, no hover look, and the
    // quick-play guard of a new tile.
    m_guard = ClickGuard{kBackgroundButtonMinGap};
    if (!m_artwork)
        return;
    m_quickPlayButton->forceToggleOff();
    m_listTrackButton->forceToggleOff();
    for (SearchResultServiceIcon *icon : m_iconWidgets) {
        // An icon left hovered would show its play button for the next album: it leaves first.
        if (icon->mouseOver()) {
            // sendEvent() delivers the event before it returns, so the icon has handled the leave
            // by the time its play button is toggled off.
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(icon, &leave);
        }
        icon->playButton()->forceToggleOff();
    }
}

void AlbumCollectionViewItem::updateServiceIcons()
{
    const std::shared_ptr<Album> shown = album();
    if (!shown || !m_artistName)
        return;
    const ItemSourceType available = ResultPlayRequests::current().availableSources();
    // x moves on only past an icon that is shown, so the icons close up to the left: for an album
    // without Spotify, Rdio takes the second place.
    qreal x = kBorderWidth + kServiceIconHorizontalSpacing;
    for (int i = 0; i < 3; ++i) {
        const ItemSourceType service = MusicItemSource::toSourceSet(kServices[i]);
        // The icons are the tile's own for its life: one of a service no longer shown is only
        // hidden, so a change notice during a press never deletes the button handling it.
        SearchResultServiceIcon *icon = m_iconWidgets[i];
        // An icon needs both: the album has the service as a source, and the service is among
        // those that can be played from now.
        if (!shown->isAlbumType(service) || !available.contains(service)) {
            icon->hide();
            m_icons[i] = nullptr;
            continue;
        }
        // Made last, the icons already lie over the tile's other widgets (and meet none).
        icon->move(int(x), icon->y());
        icon->show();
        m_icons[i] = icon;
        x += kServiceIconWidth + kServiceIconHorizontalSpacing;
    }
}

void AlbumCollectionViewItem::quickPlayButtonSelected()
{
    // A click the guard refuses starts nothing. dropAlbum() puts in a fresh guard, so no state
    // from one album's clicks carries over to the next.
    if (!m_guard.accept())
        return;
    if (const std::shared_ptr<Album> shown = album())
        ResultPlayRequests::current().findAndPlayAlbum(shown);
}

void AlbumCollectionViewItem::listTracksButtonSelected()
{
    // This shared pointer keeps the album alive through the post, even if a receiver causes the
    // tile to be rebound.
    const std::shared_ptr<Album> shown = album();
    if (!shown)
        return;
    NotificationCenter::defaultCenter().post(QLatin1String(kShowTrackListViewNotification),
                                             {{QLatin1String(kAlbumKey), QVariant::fromValue(shown)}});
    MainThread::post(this, [this] {
        if (m_listTrackButton)
            m_listTrackButton->forceToggleOff();
    });
}

// The three service icons share this handler. The quick-play button does not come through here, so
// its plays are not passed to reportServicePlay().
void AlbumCollectionViewItem::playButtonSelected(MusicItemSourceType source)
{
    const std::shared_ptr<Album> shown = album();
    if (!shown)
        return;
    // Only a request that playAlbum() answers with true is reported.
    if (ResultPlayRequests::current().playAlbum(shown, source))
        reportServicePlay(shown, source);
}

// Each grid makes its own tile class, so the override that runs tells which album list the play
// came from.
void SearchCollectionViewItem::reportServicePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    DataReporter::sharedReporter().reportAlbumPlay(album, source, ReportEventLocation::Window);
}

void NewReleasesCollectionViewItem::reportServicePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    DataReporter::sharedReporter().reportNewReleasesPlay(album, source);
}

void TopAlbumsCollectionViewItem::reportServicePlay(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    DataReporter::sharedReporter().reportTopAlbumsPlay(album, source);
}

void DiscoverCurrentCollectionViewItem::reportServicePlay(const std::shared_ptr<Album> &album,
                                                          MusicItemSourceType source)
{
    DataReporter::sharedReporter().reportDiscoverCurrentPlay(album, source);
}

// The source is the service whose icon was pressed, passed on unchanged from playButtonSelected().
void DiscoverFavoriteCollectionViewItem::reportServicePlay(const std::shared_ptr<Album> &album,
                                                           MusicItemSourceType source)
{
    DataReporter::sharedReporter().reportDiscoverFavoritePlay(album, source);
}
