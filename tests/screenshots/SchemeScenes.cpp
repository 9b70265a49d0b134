// The panel's themed controls in the default colour scheme and in schemes taken from art.

#include "screenshots/Scene.h"

#include "model/MusicItem.h"
#include "views/controls/ColoredView.h"
#include "views/controls/ImageButton.h"
#include "views/controls/ImageView.h"
#include "views/controls/PandoraVoteView.h"
#include "views/controls/VolumeSlider.h"
#include "views/controls/iTunesVoteView.h"
#include "views/controls/scheme/BackgroundSchemeController.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

// Art with a gradient ground and a round figure.
QImage pictureArt(const QColor &groundFrom, const QColor &groundTo, const QColor &figure)
{
    // The pixels start out undefined; the gradient below covers the whole rectangle, so none of
    // them stays that way.
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    // The gradient runs along the diagonal, from the top left corner to the bottom right one.
    QLinearGradient ground(0, 0, 600, 600);
    ground.setColorAt(0, groundFrom);
    ground.setColorAt(1, groundTo);
    painter.fillRect(image.rect(), ground);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(figure);
    // The circle is centred, with 150 pixels on each side, and covers about a fifth of the art.
    // The ground therefore stays the dominant colour by area.
    painter.drawEllipse(QRectF(150, 150, 300, 300));
    return image;
}

namespace {

using Scheme = BackgroundSchemeController;

// The parent owns the button, and the frame is in the parent's coordinates, as the strip has no
// layout.
ImageButton *button(QWidget *parent, const QImage &image, const QRect &frame)
{
    auto *control = new ImageButton(parent);
    control->setImage(image);
    control->setGeometry(frame);
    return control;
}

// The panel's control strip: art, transport, heart, mute, volume, stars and thumbs, drawn
// with `scheme`'s colours and images, as the panel re-reads them on a new scheme.
QWidget *controlStrip(const QImage &artwork)
{
    auto *root = new ColoredView;
    // The scheme belongs to the strip; its runs finish on the spot.
    auto *scheme = new Scheme([artwork] { return artwork; }, [](std::function<void()> run) { run(); }, root);
    // For the placeholder no new scheme is requested, so the strip shows the colours and images
    // the controller starts with.
    if (!MusicItem::isPlaceholderImage(artwork)) {
        scheme->getNewScheme();
        // Delivers what getNewScheme may have posted to the event queue. It has to happen before
        // the colours and images are read below, since they are read just once.
        QCoreApplication::sendPostedEvents();
    }
    root->setBackgroundColor(scheme->backgroundColor());

    auto *cover = new ImageView(root);
    cover->setGeometry(12, 12, 72, 72);
    cover->setImage(artwork);

    // Both states of play, heart and mute are drawn next to each other, so one picture shows the
    // pair in the scheme's colours.
    button(root, scheme->previousImage(), QRect(100, 16, 24, 24));
    button(root, scheme->playImage(), QRect(132, 12, 32, 32));
    button(root, scheme->pauseImage(), QRect(170, 12, 32, 32));
    button(root, scheme->nextImage(), QRect(208, 16, 24, 24));
    button(root, scheme->heartOffImage(), QRect(250, 18, 20, 20));
    button(root, scheme->heartOnImage(), QRect(276, 18, 20, 20));
    button(root, scheme->muteOffImage(), QRect(100, 56, 20, 20));
    button(root, scheme->muteOnImage(), QRect(300, 56, 20, 20));

    auto *slider = new VolumeSlider(root);
    slider->setGeometry(126, 56, 164, 21);
    slider->cell().setBarImage(scheme->sliderBarImage());
    slider->cell().setKnobImage(scheme->sliderKnobImage());
    slider->setValue(60);

    auto *stars = new iTunesVoteView(root);
    stars->setScheme(scheme);
    // The scheme is set before the size hint is asked for, so the width is that of the view with
    // its scheme in place.
    stars->setGeometry(100, 92, stars->sizeHint().width(), 20);
    stars->setCurrentVote(iTunesVoteCount::Three);

    auto *thumbs = new PandoraVoteView(root);
    thumbs->setScheme(scheme);
    thumbs->setGeometry(210, 92, thumbs->sizeHint().width(), 20);
    thumbs->setCurrentVote(PandoraVoteView::PandoraVoteType::Up);
    return root;
}

Scene stripScene(const QString &name, const QImage &artwork)
{
    // The artwork is captured by value and painted already; the controls and their scheme are made
    // when the renderer calls make.
    return {name, QSize(336, 124), [artwork] { return controlStrip(artwork); }};
}

} // namespace

QList<Scene> schemeScenes()
{
    // The first strip takes the placeholder branch of controlStrip. The other two derive a scheme:
    // one from a dark blue ground with a yellow figure, the other from a pale ground with a red
    // one.
    return {
        stripScene(QStringLiteral("scheme-controls-default"), MusicItem::sharedAlbumArtworkImage()),
        stripScene(QStringLiteral("scheme-controls-night-art"),
                   pictureArt(QColor(0x14, 0x1e, 0x3c), QColor(0x1d, 0x2b, 0x55), QColor(0xf2, 0xc9, 0x1b))),
        stripScene(QStringLiteral("scheme-controls-paper-art"),
                   pictureArt(QColor(0xf4, 0xee, 0xe0), QColor(0xe9, 0xe0, 0xcc), QColor(0xb0, 0x22, 0x3a))),
    };
}
