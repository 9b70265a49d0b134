#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The pictures that come with the program (resources/images/<name>.svg), drawn into an image
// at twice `size` for high-density screens: the image's device pixel ratio is 2, so it lays
// out at `size`. ARGB32 premultiplied, transparent where the picture draws nothing; a null
// image when no picture has that name. Any thread.
namespace BundleImage {

inline constexpr qreal kImageScale = 2.0;

QImage load(const QString &name, const QSize &size);

} // namespace BundleImage
