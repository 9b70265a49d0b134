#pragma once

#include <QString>
#include <QVariantMap>

// Wire form of one remote-link message: the message dictionary ({"action": name,
// "payload": dictionary}) written as an XML property list document (UTF-8, lines separated
// by LF) followed by CR LF, and nothing else. A reader takes everything up to the first
// CR LF, drops those two bytes and reads the rest as a property list.
//
// A CR inside a string value (a title, a host name) would otherwise end the frame early;
// the property-list writer writes it as the character reference "&#13;", and a raw LF inside
// a string is harmless because only CR LF ends a message.
namespace MessageEncoding {

inline constexpr char kMessageTerminator[] = "\r\n";

// The framed message, or the empty text when some value has no property-list form (then
// nothing can be sent). Values may be texts, numbers, Booleans, byte blocks, dates, arrays
// and dictionaries with text keys. Safe on any thread.
QString serializeMessage(const QVariantMap &message);

} // namespace MessageEncoding
