#include "helper/LoginHelper.h"

#include "platform/ApplicationLauncher.h"
#include "platform/RunningApplications.h"

#include <QStringList>

namespace {
// libexec, trovine, trovine-helper
constexpr qsizetype kHelperDepth = 3;
const QString kApplicationInPrefix = QStringLiteral("bin/trovine");
}

LoginHelper::LoginHelper(const RunningApplications &runningApplications, ApplicationLauncher &launcher,
                         std::function<QString()> ownPath, std::function<void()> terminate)
    : m_runningApplications(runningApplications)
    , m_launcher(launcher)
    , m_ownPath(std::move(ownPath))
    , m_terminate(std::move(terminate))
{
}

void LoginHelper::applicationDidFinishLaunching()
{
    // A running copy is neither started again nor brought forward.
    if (m_runningApplications.isRunning(QString::fromLatin1(kApplicationIdentifier))) {
        m_terminate();
        return;
    }
    const QString ownPath = m_ownPath();
    if (!ownPath.isEmpty()) {
        // The result does not matter: a start that fails has nobody to tell.
        m_launcher.launch(applicationPath(ownPath));
    }
    m_terminate();
}

void LoginHelper::applicationWillTerminate()
{
}

QString LoginHelper::applicationPath(const QString &helperPath)
{
    // A relative path would be resolved against whatever folder the helper was started in.
    if (!helperPath.startsWith(u'/'))
        return QString();
    // Components: the root, then every non-empty name between slashes.
    const QStringList names = helperPath.split(u'/', Qt::SkipEmptyParts);
    const qsizetype componentCount = 1 + names.size();
    const qsizetype keep = componentCount - kHelperDepth;
    if (keep <= 0)
        return QString();
    const QStringList keptNames = names.first(keep - 1);
    return u'/' + (keptNames.isEmpty() ? kApplicationInPrefix : keptNames.join(u'/') + u'/' + kApplicationInPrefix);
}
