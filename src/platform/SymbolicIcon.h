#pragma once

#include <QIcon>
#include <QString>

// The tray's icon. Published by name where the desktop's icon theme holds the monochrome
// ("symbolic") icon (installed with the program), so a host that recolours symbolic icons
// draws it to suit its panel. Hosts that draw the program's own pixels (XEmbed trays, and
// every host on a run from the build tree, where no theme holds the name) get a picture that
// reads on any panel: the panel's colour is nowhere to be asked, and the desktop's light or
// dark preference says nothing about it (GNOME's top bar is dark in either). So the picture
// is drawn as its SVG gives it, light on dark, and never recoloured.
namespace SymbolicIcon {

// The icon: QIcon::name() is `themeName` when the theme in force holds an icon of that name,
// empty otherwise; its pixmaps, at any size and device pixel ratio, are `pictureResource`
// (an SVG), fainter in the Disabled mode.
QIcon make(const QString &themeName, const QString &pictureResource);

} // namespace SymbolicIcon
