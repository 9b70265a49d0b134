#pragma once

#include <QtGlobal>
#include <functional>

// Uniform random integers without modulo bias, drawn from a source of 32-bit words.
namespace RandomDraw {

// A source of uniformly distributed 32-bit words.
using Source = std::function<quint32()>;

// The system's cryptographic source (QRandomGenerator::system()). Any thread.
quint32 systemWord();

// A number drawn uniformly from 0 to bound - 1: words at or above the largest multiple of
// `bound` that fits in 32 bits are rejected and drawn again, so every value is exactly as
// likely (a plain remainder or a scaled word favours some). A bound of 0 or 1 gives 0 without
// drawing.
quint32 uniformBelow(quint32 bound, const Source &source);

} // namespace RandomDraw
