/*
 * Draws bounded numbers by rejection sampling over whatever word source the caller passes.
 */
#include "model/RandomDraw.h"

#include <QRandomGenerator>

namespace RandomDraw {

quint32 systemWord()
{
    return QRandomGenerator::system()->generate();
}

quint32 uniformBelow(quint32 bound, const Source &source)
{
    if (bound <= 1)
        return 0;
    constexpr quint64 kRange = quint64(1) << 32;
    // For bound 6 the remainder is 4, so limit is 4294967292 and only the top four words are
    // redrawn.
    const quint64 limit = kRange - kRange % bound;
    quint32 word = source();
    while (word >= limit)
        word = source();
    return word % bound;
}

} // namespace RandomDraw
