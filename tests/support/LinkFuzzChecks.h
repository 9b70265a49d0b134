#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the link's fuzz target checks on one input, shared with the test suite so that every
// input that ever failed there is kept as a case of the ordinary tests
// (tests/remote/link/fuzz-cases/).
//
// An input is one connection's bytes and how they arrive: the first byte says how many piece
// sizes follow (its value modulo 8; none means the whole stream in one piece), each of those
// bytes is a piece size less one, used in turn over and over, and the rest is the stream.
// The stream goes through a frame reader; each frame is decoded and handed to the dispatcher's
// entry, whose recognised actions are recorded. The checks:
//   - the frame reader gives the same frames for the input's cutting as for the whole stream,
//     with the link's frame limit and with a tiny one;
//   - the two roads of the property-list reader (the common-form scanner and the general
//     reader) give the same value or both refuse, with the link's limits and the defaults;
//   - a decoded message is written again and reads back to the same value;
//   - the dispatcher's entry recognises an action exactly when the message names one.
namespace LinkFuzzChecks {

// The first check that failed on `input`, or the empty text.
QString failure(const QByteArray &input);

// The input for `stream` cut into pieces of the given sizes (1 to 256).
QByteArray input(const QList<qsizetype> &pieces, const QByteArray &stream);

} // namespace LinkFuzzChecks
