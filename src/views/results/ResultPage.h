#pragma once

#include "views/controls/ClickThroughTextField.h"
#include "views/controls/MouseOverScrollView.h"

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

} // namespace ResultPage
