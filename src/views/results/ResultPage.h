#pragma once

#include "model/Album.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/MouseOverScrollView.h"

#include <QList>
#include <QWidget>

// The scrolling page of a result view: the owner painted white, and a frameless scroll view
// (no horizontal bar; the owner sizes the content) over a white content widget that it owns.
// `*content` receives the content widget. Main thread only.
namespace ResultPage {

MouseOverScrollView *make(QWidget *owner, QWidget **content);

// The splash text of a result view: large grey letters, centred, 1.4 apart.
constexpr qreal kSplashKerning = 1.4;
ClickThroughTextField *makeSplashLabel(QWidget *parent, const QString &text);
// Sets the splash text again with the label's own font and colour, centred, letters 1.4 apart.
void setSplashText(ClickThroughTextField *label, const QString &text);

// After the link to another machine went up or down: every album's tracks, then the album, in
// list order, forget their iTunes key and the iTunes service at once; the look-ups, which read
// the local library (loading it first when no one has) or return at once while this machine
// controls another, run in that order on the play-key queue and give iTunes back on the main
// thread to what the library holds.
void lookUpITunesAgain(const QList<AlbumPtr> &albums);

} // namespace ResultPage
