#include "platform/ApplicationFinder.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace ApplicationFinder {

QString executablePath(const QString &name)
{
    if (name.startsWith(QLatin1Char('/'))) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // A name is looked up as it stands; one that could climb out of the folders searched, or
    // that names nothing, is refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return QStandardPaths::findExecutable(name);
}

} // namespace ApplicationFinder
