#pragma once

#include "model/MusicItemSourceType.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class ImageView;

// An overlay of the panel and the main window: while the pointer is over it, it shows a
// picture of the playing track's service; otherwise the picture is hidden. Every click goes
// through it to the widgets beneath.
//
// Letting clicks through makes it transparent for the mouse, and Qt gives such a widget no
// enter or leave; so it watches the pointer's moves over its window (an application event
// filter on the window's own mouse, enter and leave events, which arrive whatever widget is
// beneath) and counts the pointer as over it while the pointer lies within its rectangle, far
// edges outside. Each change shows or hides imageView.
//
// imageView is a child over the whole overlay, hidden until the pointer first comes over it;
// an owner may put another view in its place (setImageView). sourceType sets imageView's
// picture at every assignment: iTunes and AppleMusic the iTunes picture, Spotify, Rdio and
// Pandora their own, none no picture. The four pictures are loaded at construction. Main
// thread only.
class ServiceHoverView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kPictureSize{64, 64};

    explicit ServiceHoverView(QWidget *parent = nullptr);

    ImageView *imageView() const { return m_imageView.data(); }
    void setImageView(ImageView *view) { m_imageView = view; }

    QImage spotifyImage() const { return m_spotifyImage; }
    QImage itunesImage() const { return m_itunesImage; }
    QImage rdioImage() const { return m_rdioImage; }
    QImage pandoraImage() const { return m_pandoraImage; }

    bool mouseOver() const { return m_mouseOver; }
    // Shows imageView when true, hides it when false.
    void setMouseOver(bool mouseOver);

    std::optional<MusicItemSourceType> sourceType() const { return m_sourceType; }
    void setSourceType(std::optional<MusicItemSourceType> type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pointerAt(const QPointF &globalPosition);

    QPointer<ImageView> m_imageView;
    QImage m_spotifyImage;
    QImage m_itunesImage;
    QImage m_rdioImage;
    QImage m_pandoraImage;
    bool m_mouseOver = false;
    std::optional<MusicItemSourceType> m_sourceType;
};
