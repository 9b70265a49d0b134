/*
 * Registers one object as QDesktopServices' handler for each given scheme, and removes those
 * handlers when it is destroyed.
 */
#include "support/RecordingUrlOpener.h"

#include <QDesktopServices>

RecordingUrlOpener::RecordingUrlOpener(const QStringList &schemes, QObject *parent)
    : QObject(parent)
    , m_schemes(schemes)
{
    // Qt calls the slot by this name, so the string must match openUrl().
    for (const QString &scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
}

RecordingUrlOpener::~RecordingUrlOpener()
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void RecordingUrlOpener::openUrl(const QUrl &url)
{
    m_opened.append(url);
}
