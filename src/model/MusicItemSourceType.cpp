/*
 * One constant table ties each service to its text and its one-member set. The three functions
 * scan it from the top, matching on one column and returning another, so both directions of the
 * text conversion use the same spelling.
 */
#include "model/MusicItemSourceType.h"

namespace MusicItemSource {

namespace {
struct Entry {
    MusicItemSourceType source;
    const char *rawValue;
    ItemSourceType set;
};
// A case added to the enum needs a row here: without one it gives an empty text and None, and its
// text is not recognised.
constexpr Entry kEntries[] = {
    {MusicItemSourceType::iTunes, "iTunes", ItemSourceType::iTunes},
    {MusicItemSourceType::Spotify, "Spotify", ItemSourceType::Spotify},
    {MusicItemSourceType::Rdio, "Rdio", ItemSourceType::Rdio},
    {MusicItemSourceType::Pandora, "Pandora", ItemSourceType::Pandora},
    {MusicItemSourceType::AppleMusic, "AppleMusic", ItemSourceType::AppleMusic},
};
} // namespace

QString rawValue(MusicItemSourceType source)
{
    for (const Entry &entry : kEntries) {
        if (entry.source == source)
            return QString::fromLatin1(entry.rawValue);
    }
    return {};
}

std::optional<MusicItemSourceType> fromRawValue(const QString &text)
{
    for (const Entry &entry : kEntries) {
        if (text == QLatin1String(entry.rawValue))
            return entry.source;
    }
    return std::nullopt;
}

ItemSourceType toSourceSet(MusicItemSourceType source)
{
    for (const Entry &entry : kEntries) {
        if (entry.source == source)
            return entry.set;
    }
    return ItemSourceType::None;
}

} // namespace MusicItemSource
