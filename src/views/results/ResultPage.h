#pragma once

#include "views/controls/MouseOverScrollView.h"

#include <QWidget>

// The scrolling page of a result view: the owner painted white, and a frameless scroll view
// (no horizontal bar; the owner sizes the content) over a white content widget that it owns.
// `*content` receives the content widget. Main thread only.
namespace ResultPage {

MouseOverScrollView *make(QWidget *owner, QWidget **content);

} // namespace ResultPage
