#pragma once

#include <QColor>

class QAbstractButton;

// The look of the settings panes' buttons that lead somewhere: the title the button was made
// with stays; it is drawn over its whole length in the link colour (0.16, 0.55, 0.88). The
// link buttons proper (the Help pane's two, the Pandora pane's plug-in button) are also flat,
// with the title centred in the system font of 13 points. Main thread only.
namespace LinkButtonStyle {

QColor linkColor();
void applyLinkColor(QAbstractButton *button);
void applyLinkButtonLook(QAbstractButton *button);

} // namespace LinkButtonStyle
