/*
 * Follows the pointer through an application-wide event filter and shows or hides a service
 * picture to match. The filter narrows the events to those of this overlay's own window,
 * pointerAt() tests the position, and setMouseOver() runs only when the answer changes. The
 * picture is chosen separately by setSourceType(), so it can change while hidden.
 */
#include "views/controls/ServiceHoverView.h"

#include "views/controls/BundleImage.h"
#include "views/controls/HoverControl.h"
#include "views/controls/ImageView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

QImage picture(const char *name)
{
    return BundleImage::load(QLatin1String(name), ServiceHoverView::kPictureSize);
}

} // namespace

ServiceHoverView::ServiceHoverView(QWidget *parent)
    : QWidget(parent)
    , m_spotifyImage(picture("PanelOverlay-Spotify"))
    , m_itunesImage(picture("PanelOverlay-iTunes"))
    , m_rdioImage(picture("PanelOverlay-Rdio"))
    , m_pandoraImage(picture("PanelOverlay-Pandora"))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *view = new ImageView(this);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->hide();
    m_imageView = view;
    // The filter sees the events of the whole application, so eventFilter() must discard unrelated
    // ones early.
    qApp->installEventFilter(this);
}

void ServiceHoverView::setMouseOver(bool mouseOver)
{
    m_mouseOver = mouseOver;
    // The view is held by a QPointer, which turns null if the view is destroyed, hence this check.
    if (m_imageView)
        m_imageView->setVisible(mouseOver);
}

void ServiceHoverView::setSourceType(std::optional<MusicItemSourceType> type)
{
    m_sourceType = type;
    // Stays null without a type, so clearing the type also clears the earlier picture.
    QImage image;
    if (type) {
        switch (*type) {
        case MusicItemSourceType::iTunes:
        case MusicItemSourceType::AppleMusic:
            image = m_itunesImage;
            break;
        case MusicItemSourceType::Spotify:
            image = m_spotifyImage;
            break;
        case MusicItemSourceType::Rdio:
            image = m_rdioImage;
            break;
        case MusicItemSourceType::Pandora:
            image = m_pandoraImage;
            break;
        }
    }
    if (m_imageView)
        m_imageView->setImage(image);
}

void ServiceHoverView::pointerAt(const QPointF &globalPosition)
{
    const bool inside = isVisible() && HoverGeometry::contains(*this, globalPosition);
    if (inside != m_mouseOver)
        setMouseOver(inside);
}

bool ServiceHoverView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::Enter && type != QEvent::Leave)
        return false;
    // Qt delivers a move to the QWindow and then to a widget; accepting only the window's copy
    // handles it once. Before the native window exists windowHandle() is null and nothing matches.
    if (!watched->isWindowType() || watched != window()->windowHandle())
        return false;
    // A leave carries no position, so it counts as outside without a geometry test.
    if (type == QEvent::Leave) {
        if (m_mouseOver)
            setMouseOver(false);
    } else {
        pointerAt(static_cast<QSinglePointEvent *>(event)->globalPosition());
    }
    return false;
}

void ServiceHoverView::resizeEvent(QResizeEvent *event)
{
    // A replacement view with another parent keeps its own geometry.
    if (m_imageView && m_imageView->parentWidget() == this)
        m_imageView->setGeometry(rect());
    QWidget::resizeEvent(event);
}
