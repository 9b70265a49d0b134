#pragma once

#include <QHashFunctions>
#include <QtGlobal>

// A set of services: the services an item can be played in, or those a player, a search or a
// linked Mac offers. An option set over one unsigned 64-bit integer whose bits name services.
// The raw value crosses the remote link as a number, so the bit values are fixed. Bits that
// name no service are stored as given and simply mean nothing.
struct ItemSourceType
{
    quint64 rawValue = 0;

    constexpr ItemSourceType() = default;
    constexpr explicit ItemSourceType(quint64 raw) : rawValue(raw) {}

    static const ItemSourceType None;        // 0, the empty set
    static const ItemSourceType iTunes;      // 1, in the local iTunes library
    static const ItemSourceType Spotify;     // 2
    static const ItemSourceType Rdio;        // 4
    static const ItemSourceType Pandora;     // 8, the Pandora backend's current track
    static const ItemSourceType AppleMusic;  // 16, a track iTunes reports as Apple Music

    constexpr bool isEmpty() const { return rawValue == 0; }
    // True when every bit of `other` is set here; so every set contains None.
    constexpr bool contains(ItemSourceType other) const
    {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr ItemSourceType united(ItemSourceType other) const
    {
        return ItemSourceType(rawValue | other.rawValue);
    }
    constexpr ItemSourceType intersected(ItemSourceType other) const
    {
        return ItemSourceType(rawValue & other.rawValue);
    }
    constexpr ItemSourceType subtracted(ItemSourceType other) const
    {
        return ItemSourceType(rawValue & ~other.rawValue);
    }
    constexpr void insert(ItemSourceType other) { rawValue |= other.rawValue; }
    constexpr void remove(ItemSourceType other) { rawValue &= ~other.rawValue; }

    constexpr ItemSourceType operator|(ItemSourceType other) const { return united(other); }
    constexpr ItemSourceType operator&(ItemSourceType other) const { return intersected(other); }
    constexpr ItemSourceType &operator|=(ItemSourceType other) { insert(other); return *this; }
    constexpr bool operator==(const ItemSourceType &other) const = default;
};

inline constexpr ItemSourceType ItemSourceType::None{0};
inline constexpr ItemSourceType ItemSourceType::iTunes{1};
inline constexpr ItemSourceType ItemSourceType::Spotify{2};
inline constexpr ItemSourceType ItemSourceType::Rdio{4};
inline constexpr ItemSourceType ItemSourceType::Pandora{8};
inline constexpr ItemSourceType ItemSourceType::AppleMusic{16};

inline size_t qHash(ItemSourceType set, size_t seed = 0) noexcept
{
    return ::qHash(set.rawValue, seed);
}
