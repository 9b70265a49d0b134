#pragma once

#include <QtGlobal>
#include <string_view>

// The 64-bit FNV-1a hash (Fowler, Noll and Vo): starting from the offset basis, each value is
// mixed in as hash = (hash ^ value) * prime. Its values must never change: a music folder's
// persistent ids are derived from it (they are kept in its library file and sent over the
// link), and the library file's checksum is made of its steps.
namespace Fnv1a {

constexpr quint64 kOffsetBasis = 0xcbf29ce484222325ull;
constexpr quint64 kPrime = 0x100000001b3ull;

// `value` mixed into `hash`: a byte for the hash of bytes; the library file's checksum mixes
// whole 64-bit words.
constexpr quint64 step(quint64 hash, quint64 value)
{
    return (hash ^ value) * kPrime;
}

// The hash of `bytes`, continuing from `hash`.
constexpr quint64 ofBytes(std::string_view bytes, quint64 hash = kOffsetBasis)
{
    for (const char byte : bytes)
        hash = step(hash, quint8(byte));
    return hash;
}

} // namespace Fnv1a
