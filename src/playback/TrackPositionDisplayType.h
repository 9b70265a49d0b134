#pragma once

#include <cstddef>

// Which position text the position buttons show: the time left of the track, with a minus
// sign, or the time played. Spelt as the system always spelt it.
enum class TrackPositionDisplayType {
    Remaining = 0,
    Ellapsed = 1,
};

// The hash of a value is its case index.
inline std::size_t qHash(TrackPositionDisplayType type, std::size_t seed = 0) noexcept
{
    return std::size_t(type) ^ seed;
}
