/*
 * Swaps a service's logo for a play button while the pointer is over it and reports a click
 * together with the service. The shown image is emptied during the hover, so m_serviceImage
 * carries the logo from enterEvent() to leaveEvent(). setServiceType() changes the button's
 * images, its tooltip and the value the delegate receives, but not the logo. The play images live
 * in function statics, and the QImage copies handed out share their pixels.
 */
#include "views/controls/SearchResultServiceIcon.h"

#include "players/PlayerApplications.h"
#include "views/controls/BundleImage.h"
#include "views/controls/HoverButton.h"

#include <QMouseEvent>

namespace {

QImage playImage(const char *name)
{
    return BundleImage::load(QLatin1String(name), SearchResultServiceIcon::kPlayButtonImageSize);
}

} // namespace

QImage SearchResultServiceIcon::sharedPlayButtonImage()
{
    static const QImage image = playImage("SearchResultPlayButton");
    return image;
}

QImage SearchResultServiceIcon::sharedPlayButtonOnImage()
{
    static const QImage image = playImage("SearchResultPlayButtonHover");
    return image;
}

QImage SearchResultServiceIcon::sharedPlayButtonOffImage()
{
    // The off state looks like the plain one, so it shares that image instead of loading another.
    return sharedPlayButtonImage();
}

QImage SearchResultServiceIcon::sharedPlayButtonOnPandoraImage()
{
    static const QImage image = playImage("SearchResultPlayButtonHoverPandora");
    return image;
}

SearchResultServiceIcon::SearchResultServiceIcon(QWidget *parent)
    : ImageView(parent)
{
    setMouseTracking(true);
    setupButtons();
}

SearchResultServiceIcon::SearchResultServiceIcon(const QRect &frame, QWidget *parent)
    : SearchResultServiceIcon(parent)
{
    setGeometry(frame);
    // Qt holds back the resize event of a widget not yet shown, so resizeEvent() cannot be relied
    // on here; the button, built at the default size, is fitted by hand.
    m_playButton->setGeometry(rect());
}

void SearchResultServiceIcon::setupButtons()
{
    m_playButton = new HoverButton(QRect(QPoint(0, 0), size()), this);
    m_playButton->setFocusPolicy(Qt::NoFocus);
    m_playButton->setImage(sharedPlayButtonImage());
    m_playButton->setOnImage(sharedPlayButtonOnImage());
    m_playButton->setOffImage(sharedPlayButtonOffImage());
    connect(m_playButton, &QAbstractButton::clicked, this, &SearchResultServiceIcon::playButtonPressed);
    // An explicit hide() keeps the button hidden when the icon itself is shown; without it, it
    // would appear along with its parent.
    m_playButton->hide();
}

void SearchResultServiceIcon::setServiceType(MusicItemSourceType type)
{
    m_serviceType = type;
    // Starting from the common images at each call is what takes the Pandora image off again when
    // the service changes from Pandora to Spotify, for example.
    QImage onImage = sharedPlayButtonOnImage();
    QImage offImage = sharedPlayButtonOffImage();
    // Left empty for AppleMusic, so the assignment below also removes the tooltip of the service
    // before.
    QString toolTip;
    switch (type) {
    case MusicItemSourceType::iTunes:
        // The local player, named as the user knows it.
        toolTip = tr("Play in %1").arg(PlayerApplications::displayName(MusicPlayerType::iTunes));
        break;
    case MusicItemSourceType::Spotify:
        toolTip = tr("Play in Spotify");
        break;
    case MusicItemSourceType::Rdio:
        toolTip = tr("Play in Rdio");
        break;
    case MusicItemSourceType::Pandora:
        toolTip = tr("Play in Pandora");
        onImage = offImage = sharedPlayButtonOnPandoraImage();
        break;
    case MusicItemSourceType::AppleMusic:
        break;
    }
    m_playButton->setToolTip(toolTip);
    m_playButton->setOnImage(onImage);
    m_playButton->setOffImage(offImage);
    // Comes after both images are set, so that it works with those of the new service.
    m_playButton->toggleImages();
}

void SearchResultServiceIcon::playButtonPressed()
{
    // The service is read at the moment of the click, so the delegate gets the one assigned last.
    if (SearchResultServiceIconDelegate *delegate = m_delegate.get())
        delegate->serviceIconPlayButtonSelected(m_serviceType);
}

void SearchResultServiceIcon::enterEvent(QEnterEvent *)
{
    m_mouseOver = true;
    // On a second enter without a leave, image() is already the empty one set below; storing that
    // would lose the logo.
    if (m_serviceImage.isNull())
        m_serviceImage = image();
    setImage(QImage());
    m_playButton->show();
}

void SearchResultServiceIcon::leaveEvent(QEvent *)
{
    m_mouseOver = false;
    // Put back from the copy, since the image shown during the hover was emptied. The copy is kept
    // afterwards.
    setImage(m_serviceImage);
    m_playButton->hide();
}

void SearchResultServiceIcon::resizeEvent(QResizeEvent *event)
{
    // The play button covers the whole icon at every size.
    m_playButton->setGeometry(rect());
    ImageView::resizeEvent(event);
}

void SearchResultServiceIcon::mousePressEvent(QMouseEvent *event)
{
    // Accepting ends the event here, as an ignored one would go on to the parent widget.
    // ImageView's own handler is not called.
    event->accept();
}

void SearchResultServiceIcon::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
