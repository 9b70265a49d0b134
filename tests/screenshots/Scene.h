#pragma once

#include "model/ItemSourceType.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;
class ResultsViewController;

// One picture of the screenshot renderer: a view in one fixture state. `make` builds the
// widget (a top-level one, owned by the renderer from then on) in its state at `size`; the
// renderer shows it offscreen and draws it over `backdrop` at twice its size into
// <output>/<name>.png.
struct Scene {
    QString name;
    QSize size;
    std::function<QWidget *()> make;
    QColor backdrop = QColor(0xec, 0xec, 0xec);
};

// The scenes of each group of views; main.cpp renders them all, in this order.
QList<Scene> controlScenes();
QList<Scene> hoverControlScenes();
QList<Scene> shellScenes();
QList<Scene> schemeScenes();
QList<Scene> settingsScenes();
QList<Scene> rowScenes();
QList<Scene> gridScenes();
QList<Scene> resultScenes();
QList<Scene> mainWindowScenes();
QList<Scene> pandoraScenes();
// Last: they install a favourites store of their own.
QList<Scene> myLikesScenes();

// Album art for pictures: a gradient ground from `groundFrom` to `groundTo` and a round figure.
QImage pictureArt(const QColor &groundFrom, const QColor &groundTo, const QColor &figure);

// Shared by the scenes of result rows, grids, the panel and the main window: playback that
// carries out nothing, with these services available (iTunes, Spotify and Rdio unless said),
// installed from then on; and a 176-pixel cover of one colour with a disc on it.
void usePicturedPlayback(ItemSourceType available = ItemSourceType::iTunes | ItemSourceType::Spotify
                                                    | ItemSourceType::Rdio);
QImage picturedCover(const QColor &color);

// What the main window's pictures on each result view use of the views' own scenes: the
// Discover view with both grids filled and the Pandora view signed in with its stations, made
// for the main window to place; the favourites of the My Likes pictures, in their own store.
ResultsViewController *picturedDiscoverView();
ResultsViewController *picturedPandoraView();
void usePicturedFavorites();
