#pragma once

#include "platform/PropertyList.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Wire form of one remote-link message: the message dictionary ({"action": name,
// "payload": dictionary}) written as an XML property list document (UTF-8, lines separated
// by LF) followed by CR LF, and nothing else. A reader takes everything up to the first
// CR LF, drops those two bytes and reads the rest as a property list.
//
// A CR inside a string value (a title, a host name) would otherwise end the frame early;
// the property-list writer writes it as the character reference "&#13;", and a raw LF inside
// a string is harmless because only CR LF ends a message. A peer's message that a raw CR LF
// cut apart arrives as pieces that do not decode, each dropped on its own.
//
// Limits, the same on both ends (a message over one is dropped whole, like one that does not
// decode):
//   - a frame holds at most kMaxFrameBytes before its CR LF; the largest real message, album
//     art as an uncompressed image in "imageData", stays well below;
//   - at most kMaxNesting containers inside one another (the message dictionary counts);
//   - a string or key holds at most kMaxTextBytes of UTF-8;
//   - at most kMaxValues values in one message, far above the largest real one (a search
//     answer of a few thousand values);
//   - reals are finite: nan and infinity are neither written nor read.
// The writer checks the frame size and the reals; the reader checks them all. The link reads
// XML property lists only: a binary list can hold CR LF, so it cannot be framed.
namespace MessageEncoding {

inline constexpr char kMessageTerminator[] = "\r\n";

inline constexpr qint64 kMaxFrameBytes = 32 * 1024 * 1024;
inline constexpr int kMaxNesting = 16;
inline constexpr qint64 kMaxTextBytes = 4 * 1024;
inline constexpr qint64 kMaxValues = 250'000;

// The framed message as the bytes that go on the wire, or an empty array when some value has
// no property-list form, a real is not finite or the frame would exceed kMaxFrameBytes (then
// `error`, when given, says why). Values may be texts, numbers, Booleans, byte blocks, dates,
// arrays and dictionaries with text keys. Safe on any thread.
QByteArray encodeMessage(const QVariantMap &message, QString *error = nullptr);

// The framed message as text (encodeMessage's bytes read as UTF-8), or the empty text when
// it has no wire form. Safe on any thread.
QString serializeMessage(const QVariantMap &message);

struct DecodedMessage {
    enum class Outcome {
        Message,        // `message` holds the dictionary
        NotADictionary, // a property list, but its top value is no dictionary
        Undecodable,    // no property list within the limits; `error` says why
    };
    Outcome outcome = Outcome::Undecodable;
    QVariantMap message;
    QString error;
};

// One frame, without its CR LF, read back. Safe on any thread.
DecodedMessage decodeMessage(const QByteArray &frame);

// The reader's limits that decodeMessage() reads frames with (the limits above).
const PropertyList::Limits &decodeLimits();

} // namespace MessageEncoding
