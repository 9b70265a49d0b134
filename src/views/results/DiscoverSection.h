#pragma once

#include "model/Album.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AlbumCollectionView;
class HoverTextButton;
class QLabel;
class QVariantAnimation;

// One of the Discover view's two sections: a header row with the section's title and its refresh
// button, and the album grid below it. The section keeps the three lists of its grid and the
// numbers its layout is made of ("constraints"); the Discover view decides them and calls
// applyLayout(). Section coordinates, y down:
//
//   title      (17, 0, button leading − 17, header height)
//   refresh    (button leading, (header height − 24) / 2, button width, 24)
//   grid       (0, header height, grid width, grid height)
//
// The section is as wide as its grid and as high as its header and grid together
// (viewHeight). Main thread only.
class DiscoverSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultHeaderHeight = 44;
    static constexpr int kTitleInset = 17;
    static constexpr int kRefreshButtonWidth = 80;
    static constexpr int kRefreshButtonHeight = 24;
    // The least leading offset of a refresh button (before its width is taken off).
    static constexpr int kRefreshButtonDefaultLeading = 30;
    // How long a refresh button takes to slide to a new place.
    static constexpr int kButtonAnimationMs = 250;

    DiscoverSection(AlbumCollectionView *grid, QWidget *parent = nullptr);

    AlbumCollectionView *grid() const { return m_grid; }
    QLabel *headerLabel() const { return m_headerLabel; }
    HoverTextButton *refreshButton() const { return m_refreshButton; }

    // The list last received, in its order; the albums of it no service available now can
    // play (each has the view as its delegate); the albums shown, in the order they became
    // showable.
    QList<AlbumPtr> possible;
    QList<AlbumPtr> processing;
    QList<AlbumPtr> shown;
    bool loading = true;

    // The layout's numbers.
    int headerHeight = kDefaultHeaderHeight;
    int gridHeight = 0;
    int gridWidth = 0;
    int viewHeight = 0;
    int buttonWidth = kRefreshButtonWidth;

    // The refresh button's leading offset: where it stands now, and where it is going.
    int buttonLeading() const { return m_buttonLeading; }
    int buttonLeadingTarget() const { return m_buttonLeadingTarget; }
    // Slides the button to `leading` over kButtonAnimationMs; at once when the section is not
    // on screen or was not at the last placement. Nothing ticks afterwards.
    void animateButtonLeading(int leading);
    bool buttonAnimating() const;

    void applyLayout();

private:
    void placeButton(int leading);

    AlbumCollectionView *m_grid;
    QLabel *m_headerLabel;
    HoverTextButton *m_refreshButton;
    QVariantAnimation *m_buttonAnimation;
    int m_buttonLeading = 0;
    int m_buttonLeadingTarget = 0;
    bool m_buttonSeen = false;
};
