/*
 * Recognizes finished frame loads among a page's console lines and screens its navigations. The
 * script built here and the console handler share one prefix, the token and a blank, so a change
 * to either side must be made in both. The token is fixed at construction, so a script taken at
 * any later time still matches.
 */
#include "platform/webengine/WebViewPage.h"

#include "platform/Logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

WebViewPage::WebViewPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_token(QStringLiteral("trovine-frame-load-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

QString WebViewPage::frameLoadScriptSource() const
{
    // The token goes in as a JSON string literal; a frame whose load already completed (the
    // script came late) reports at once.
    const QString token = QString::fromUtf8(QJsonDocument(QJsonArray{QString(m_token + QLatin1Char(' '))}).toJson(QJsonDocument::Compact));
    // QJsonDocument holds only an array or object, so the token arrives as a one-element array and
    // [0] takes the string out.
    return QStringLiteral("(function () {"
                          "  var prefix = %1[0];"
                          "  var report = function () { console.log(prefix + document.URL); };"
                          "  if (document.readyState === 'complete') report();"
                          "  else window.addEventListener('load', report);"
                          "})();")
        .arg(token);
}

void WebViewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                           int lineNumber, const QString &sourceID)
{
    Q_UNUSED(level);
    if (message.startsWith(m_token + QLatin1Char(' '))) {
        // Skips the token and the blank: "<token> about:blank" yields about:blank.
        emit frameLoadFinished(QUrl(message.mid(m_token.size() + 1)));
        return;
    }
    qCDebug(lcPlatform).noquote() << "Web page console:" << message << "at" << sourceID << lineNumber;
}

bool WebViewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (m_allowNavigation && !m_allowNavigation(url)) {
        // The query and user info are left out of the log, as they may carry credentials.
        qCInfo(lcPlatform).noquote() << "Refused a navigation to" << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
