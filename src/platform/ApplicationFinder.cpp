#include "platform/ApplicationFinder.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace ApplicationFinder {

namespace {

// A name is looked up as it stands; one that could climb out of the folders searched, or
// that names nothing, is refused.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

} // namespace

QString desktopEntryPath(const QString &name)
{
    if (!isPlainName(name))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name + QStringLiteral(".desktop"));
}

QString executablePath(const QString &name)
{
    if (name.startsWith(QLatin1Char('/'))) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    if (!isPlainName(name))
        return {};
    return QStandardPaths::findExecutable(name);
}

bool isInstalled(const QString &name)
{
    return !desktopEntryPath(name).isEmpty() || !executablePath(name).isEmpty();
}

} // namespace ApplicationFinder
