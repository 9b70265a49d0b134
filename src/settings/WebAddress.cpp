/*
 * Hands a URL to the desktop's opener only when it is valid, has a host and uses http or https.
 */
#include "settings/WebAddress.h"

#include <QDesktopServices>

bool WebAddress::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool WebAddress::open(const QUrl &url)
{
    if (!isWebAddress(url))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}
