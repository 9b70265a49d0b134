#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

class MusicItem;

// Album art of the catalogue items: the normalisation every stored image goes through and
// the two downloads of an item's art.
//
// Art addresses come from catalogue replies and linked Macs, so they are outside input: only
// http and https addresses are fetched (a file: or other address fails like an unreadable
// one, with no request), a body over kMaxImageBytes fails the download, and images are
// decoded with an allocation limit (EmbeddedArtwork::decode).
class ItemImages
{
public:
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

    // The art size of the album grids: every image stored in an item, except the placeholder,
    // is normalised to it.
    static QSize artworkSize();

    // A new image of exactly `target` pixels showing the largest centred region of `source`
    // with the target's aspect ratio (an aspect-filling crop), smoothly scaled (each target
    // pixel the mean of the source pixels it covers). The region is computed in whole pixels
    // with integer arithmetic, so no rounding error can shave a pixel off: an 85 x 85 source
    // resized to 85 x 85 uses all of itself. `source` is not changed. A null source or an
    // empty target gives a null image.
    static QImage resize(const QImage &source, const QSize &target);
    // The region of a `source`-sized image that resize() shows.
    static QRect sourceRegion(const QSize &source, const QSize &target);

    // What an item stores when `image` is written: the image resized to artworkSize(), or the
    // placeholder and the null image as they are.
    static QImage normalizedForStorage(const QImage &image);

    // MusicItem::fetchImage and MusicItem::fetchImageInBackground (see MusicItem.h).
    static void fetchImage(MusicItem &item);
    static void fetchImageInBackground(MusicItem &item, const QString &address);

    // Downloads and decodes the image at `url`, blocking the calling thread (a work queue); a
    // null image on any failure. Refuses anything but http and https.
    static QImage downloadImage(const QUrl &url);
};
