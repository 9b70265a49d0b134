#pragma once

#include <QFont>

// "The system font" of the controls: the desktop's user-interface family (the application
// font) at a size in pixels, one pixel per point of the control's drawing, bold on request.
namespace SystemFont {

QFont font(int pixelSize, bool bold = false);

} // namespace SystemFont
