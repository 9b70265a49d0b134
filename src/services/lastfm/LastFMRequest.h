#pragma once

#include "platform/Http.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

// One call of the Last.fm web interface, written as Last.fm reads it.
//
//   address     path "/2.0/" of ServiceHost::LastFM; a GET carries the parameters as its
//               query, a POST as its body (application/x-www-form-urlencoded, UTF-8).
//   parameters  fixed ASCII names with text values, in the order they are sent; the first two
//               are always "format" = "json" and "method" = the call's name.
//   api_sig     the signature of a call made for an account: every parameter but "format" and
//               "api_sig", ordered by name (byte order), each written as its name directly
//               followed by its plain value, no separator, then the shared secret; the MD5 of
//               that text's UTF-8 bytes (32 lower-case hexadecimal digits). Sent last.
//   encoding    each value travels percent-encoded, in the query and in the form alike: every
//               byte of its UTF-8 form other than A-Z a-z 0-9 - . _ ~ becomes "%XX". So "+",
//               "&", "=" and "%" never travel bare (QUrlQuery leaves "+", which Last.fm reads as
//               a space, and the signature then fails). The signature covers the plain values.
//
// The HTTP requests ignore local caches and set no header but the POST's content type. A signed
// call (a token or a session key, and the signature) is marked as carrying credentials, so its
// redirects stay on the host it was sent to. A value type; any thread.
class LastFMRequest
{
public:
    using Parameters = QList<QPair<QString, QString>>;

    static constexpr char kPath[] = "/2.0/";
    static constexpr char kFormContentType[] = "application/x-www-form-urlencoded";

    // "format" = "json", then "method" = `method`.
    explicit LastFMRequest(const QString &method);

    LastFMRequest &add(const QString &name, const QString &value);
    // Appends "api_sig", the signature of the parameters so far with the build's shared secret.
    LastFMRequest &sign();

    const Parameters &parameters() const { return m_parameters; }

    // The signature of `parameters` (any order; "format" and "api_sig" are left out) with
    // `secret`.
    static QString signature(const Parameters &parameters, const QString &secret);
    // `value` percent-encoded as above.
    static QByteArray percentEncoded(const QString &value);
    // "name=value" pairs joined by "&", in order, values percent-encoded.
    static QByteArray encoded(const Parameters &parameters);

    // The GET or the POST of this call, waiting at most `timeoutMs`; nothing when no address
    // can be formed.
    std::optional<HttpRequest> get(int timeoutMs) const;
    std::optional<HttpRequest> post(int timeoutMs) const;

private:
    // Signed calls carry a token or a session key besides the signature.
    bool isSigned() const;

    Parameters m_parameters;
};
