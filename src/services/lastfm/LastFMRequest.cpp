/*
 * Builds one Last.fm call as an ordered list of parameters and turns it into an HttpRequest. The
 * constructor seeds the list, add() appends to it, and sign() appends a signature over what the
 * list holds at that moment. So sign() has to come after the last add(): a parameter added later
 * would be sent without being covered by the signature. get() and post() leave the list unchanged
 * and send it in the order it was built.
 */
#include "services/lastfm/LastFMRequest.h"

#include "model/LastFMConfig.h"
#include "model/SpotifyWebAPI.h"
#include "model/StringHelpers.h"

#include <algorithm>

namespace {

const QString kFormatName = QStringLiteral("format");
const QString kSignatureName = QStringLiteral("api_sig");

} // namespace

LastFMRequest::LastFMRequest(const QString &method)
{
    m_parameters.append({kFormatName, QStringLiteral("json")});
    m_parameters.append({QStringLiteral("method"), method});
}

LastFMRequest &LastFMRequest::add(const QString &name, const QString &value)
{
    m_parameters.append({name, value});
    return *this;
}

bool LastFMRequest::isSigned() const
{
    return std::any_of(m_parameters.cbegin(), m_parameters.cend(),
                       [](const QPair<QString, QString> &parameter) { return parameter.first == kSignatureName; });
}

LastFMRequest &LastFMRequest::sign()
{
    return add(kSignatureName, signature(m_parameters, QString::fromUtf8(kLastFMSecretKey)));
}

QString LastFMRequest::signature(const Parameters &parameters, const QString &secret)
{
    // Filter and sort work on a copy, so the sending order stays as it was built. For method = m,
    // artist = A and api_key = K the text becomes "api_keyKartistAmethodm", and the secret follows
    // it before hashing.
    Parameters signed_;
    std::copy_if(parameters.begin(), parameters.end(), std::back_inserter(signed_), [](const auto &parameter) {
        return parameter.first != kFormatName && parameter.first != kSignatureName;
    });
    // Byte order of the UTF-8 names; stable, so a repeated name keeps its order.
    std::stable_sort(signed_.begin(), signed_.end(),
                     [](const auto &a, const auto &b) { return a.first.toUtf8() < b.first.toUtf8(); });
    QString text;
    for (const auto &[name, value] : signed_)
        text += name + value;
    return StringHelpers::MD5(text + secret);
}

QByteArray LastFMRequest::percentEncoded(const QString &value)
{
    // QUrl::toPercentEncoding keeps exactly the unreserved characters of RFC 3986.
    return QUrl::toPercentEncoding(value);
}

QByteArray LastFMRequest::encoded(const Parameters &parameters)
{
    QByteArray text;
    for (const auto &[name, value] : parameters) {
        // The first pair leaves at least its "=" in the text, even with an empty name and value,
        // so an empty text means that no pair has been written yet.
        if (!text.isEmpty())
            text += '&';
        text += percentEncoded(name) + '=' + percentEncoded(value);
    }
    return text;
}

std::optional<HttpRequest> LastFMRequest::get(int timeoutMs) const
{
    // The encoded parameters are pure ASCII, so reading them as Latin-1 changes nothing.
    const std::optional<QUrl> url = SpotifyWebAPI::serviceURL(
        ServiceHost::LastFM, QLatin1String(kPath) + QLatin1Char('?') + QString::fromLatin1(encoded(m_parameters)));
    if (!url)
        return std::nullopt;
    HttpRequest request = HttpRequest::get(*url, timeoutMs);
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringCache;
    request.carriesCredentials = isSigned();
    return request;
}

std::optional<HttpRequest> LastFMRequest::post(int timeoutMs) const
{
    const std::optional<QUrl> url = SpotifyWebAPI::serviceURL(ServiceHost::LastFM, QLatin1String(kPath));
    if (!url)
        return std::nullopt;
    HttpRequest request = HttpRequest::post(*url, encoded(m_parameters), kFormContentType);
    request.timeoutMs = timeoutMs;
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringCache;
    request.carriesCredentials = isSigned();
    return request;
}
