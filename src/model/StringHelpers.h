#pragma once

#include <QString>

// Stateless text helpers shared by the model, the catalogue search, the Pandora scripts and
// the Last.fm service. Safe on any thread.
namespace StringHelpers {

// MD5 (RFC 1321) of the UTF-8 bytes: 32 lower-case hexadecimal digits.
QString MD5(const QString &text);

// Prepares user text for a web-request parameter:
// 1. trims white space and line breaks at both ends (tab, Unicode space and separator
//    characters, U+000A..U+000D, U+0085);
// 2. replaces each line-break character (U+000A..U+000D, U+0085, U+2028, U+2029) by one
//    space (so CR LF becomes two spaces);
// 3. removes every character of  + & = " # % / < > ? @ \ ^ ` { | } [ ] ( ).
QString cleanString(const QString &text);

// cleanString, then percent-encodes (upper-case hex of the UTF-8 byte) the space and
// + & = " # % / < > ? @ \ ^ ` { | }. After cleaning only the space can be left, so spaces
// come out as "%20"; letters beyond ASCII stay as they are.
QString encodeString(const QString &text);

// encodeString, then what it leaves that an address cannot hold as written (control
// characters such as a tab, DEL, every character beyond ASCII) percent-encoded as the
// upper-case hex of its UTF-8 bytes ("Zoë" gives "Zo%C3%AB"), so that every text forms a
// query value. The "%20" escapes stay as they are.
QString encodeQueryValue(const QString &text);

// Replaces &quot; &amp; &apos; &lt; &gt; (case-sensitive). "&amp;" is replaced last, so a
// double-encoded "&amp;lt;" decodes once, to "&lt;". Numeric references stay as they are.
QString htmlDecoded(const QString &text);

// True when `part` occurs in `text` ignoring letter case, without a locale; accents count and
// canonically equivalent spellings match. An empty `part` is contained in no text.
bool contains(const QString &text, const QString &part);

// The key two texts share when they are equal ignoring case: canonical decomposition, Unicode
// case folding, canonical composition. Used by the album, track and artist equality.
QString caseInsensitiveKey(const QString &text);
// caseInsensitiveKey(a) == caseInsensitiveKey(b).
bool equalsIgnoringCase(const QString &a, const QString &b);

// `length` characters drawn uniformly (system cryptographic source, no modulo bias) from
// a-z A-Z 0-9. Zero or a negative length gives the empty text.
QString randomStringWithLength(qint64 length);

} // namespace StringHelpers
