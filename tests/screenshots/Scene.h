#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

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
QList<Scene> resultScenes();
QList<Scene> pandoraScenes();

// Playback as the pictures assume it: iTunes, Spotify and Rdio available, nothing playing, no
// request carried out. Installed for the renderer's life.
void usePicturedPlayback();
// Art of one colour with a lighter disc, standing in for a cover (176 x 176).
QImage pictureCover(const QColor &color);
