#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// A monochrome ("symbolic") icon for places the desktop draws on its own background, the tray
// above all. Published by name where the desktop's icon theme holds it (installed with the
// program), so the panel recolours it to suit itself; its pictures are drawn from an SVG
// resource in one colour chosen after the desktop's colour scheme (light on dark panels, dark
// on light ones), for hosts that take a picture and for a run from the build tree.
//
// The SVG is used as a mask: every painted pixel takes the colour, keeping its opacity.
namespace SymbolicIcon {

// The colour the pictures are drawn in for a dark or a light scheme.
QColor colour(bool darkScheme);

// The icon: QIcon::name() is `themeName` when the theme in force holds an icon of that name,
// empty otherwise; its pixmaps are `svgResource` in colour(darkScheme).
QIcon make(const QString &themeName, const QString &svgResource, bool darkScheme);

} // namespace SymbolicIcon
