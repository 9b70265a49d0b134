#pragma once

#include "model/MusicItemSourceType.h"
#include "model/WeakDelegate.h"
#include "views/controls/ImageView.h"
#include "views/controls/SearchResultServiceIconDelegate.h"

class HoverButton;

// The logo of one music service in a result row, an album tile or the track-list header.
// The owner gives it the logo (setImage). While the pointer is over it the logo gives way to
// a play button (a HoverButton over the whole icon, with the play images shared by every icon);
// a click on that button asks the delegate to play the item in serviceType.
//
// Entering puts the logo aside (unless one is already put aside: two enters in a row keep the
// first), shows no image and shows the play button; leaving shows the logo put aside (or
// nothing when none was) and hides the play button. The put-aside logo is kept by value. The
// icon has no forced exit and no re-test after a scroll: only enter and leave move it.
//
// Every assignment of serviceType (also of the service it holds) sets the play button's images
// and tooltip for that service: the Pandora play image in all states for Pandora, the common
// play images for every other service; "Play in iTunes", "Play in Spotify", "Play in Rdio",
// "Play in Pandora", and none for AppleMusic. A new icon stands for iTunes but has no tooltip
// until serviceType is first assigned. Main thread only.
class SearchResultServiceIcon : public ImageView
{
    Q_OBJECT

public:
    static constexpr QSize kPlayButtonImageSize{24, 24};

    explicit SearchResultServiceIcon(QWidget *parent = nullptr);
    // Created in `frame` (its geometry within `parent`).
    explicit SearchResultServiceIcon(const QRect &frame, QWidget *parent = nullptr);

    bool mouseOver() const { return m_mouseOver; }
    // Owners may read it and connect its clicks to actions of their own.
    HoverButton *playButton() const { return m_playButton; }
    QImage serviceImage() const { return m_serviceImage; }
    MusicItemSourceType serviceType() const { return m_serviceType; }
    void setServiceType(MusicItemSourceType type);

    SearchResultServiceIconDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

    // The play button's action: tells the delegate, if any, with serviceType.
    void playButtonPressed();

    // The play images every icon shares, drawn once on first use.
    static QImage sharedPlayButtonImage();
    static QImage sharedPlayButtonOnImage();
    static QImage sharedPlayButtonOffImage();
    static QImage sharedPlayButtonOnPandoraImage();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A press on the logo (the play button not shown, as after a touch without hover) is the
    // icon's: it never falls through to the row or tile beneath.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setupButtons();

    bool m_mouseOver = false;
    HoverButton *m_playButton = nullptr;
    QImage m_serviceImage;
    MusicItemSourceType m_serviceType = MusicItemSourceType::iTunes;
    WeakDelegate<SearchResultServiceIconDelegate> m_delegate;
};
