#pragma once

#include "platform/MappedArray.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

// A set of small plain keys in one array (open addressing, linear probing), in mapped memory
// (MappedArray says why). For the hundred thousand keys of a music folder's pass: a node-based
// set takes an allocation for each, and its look-ups showed in the time of a load. The
// value-initialised key marks a free slot, so it is kept apart. `Hash` maps a key to a size_t
// whose low bits spread the keys (a slot is picked by them).
template <typename Key, typename Hash>
class FlatKeySet
{
public:
    explicit FlatKeySet(size_t expected = 0) { m_slots.resize(std::bit_ceil(std::max<size_t>(64, expected * 2))); }

    bool contains(const Key &key) const { return key == Key{} ? m_hasFreeMark : m_slots[slotOf(key)] == key; }

    // True when `key` was not in the set.
    bool insert(const Key &key)
    {
        if (key == Key{})
            return !std::exchange(m_hasFreeMark, true);
        const size_t at = slotOf(key);
        if (m_slots[at] == key)
            return false;
        m_slots[at] = key;
        if (++m_count * 2 > m_slots.size())
            grow();
        return true;
    }

private:
    size_t slotOf(const Key &key) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t at = Hash()(key) & mask;
        while (!(m_slots[at] == Key{}) && !(m_slots[at] == key))
            at = (at + 1) & mask;
        return at;
    }

    void grow()
    {
        MappedArray<Key> old = std::move(m_slots);
        m_slots = MappedArray<Key>();
        m_slots.resize(old.size() * 2);
        m_count = 0;
        for (const Key &key : old) {
            if (!(key == Key{}))
                insert(key);
        }
    }

    MappedArray<Key> m_slots; // a power of two of them, free ones value-initialised
    size_t m_count = 0;
    bool m_hasFreeMark = false;
};
