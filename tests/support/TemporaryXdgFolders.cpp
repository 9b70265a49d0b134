#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFile>

TemporaryXdgFolders::TemporaryXdgFolders(RuntimeDir runtime)
{
    if (!m_root.isValid())
        qFatal("TemporaryXdgFolders: cannot create a temporary folder: %s",
               qPrintable(m_root.errorString()));
    point("XDG_CONFIG_HOME", configHome());
    point("XDG_DATA_HOME", dataHome());
    point("XDG_CACHE_HOME", cacheHome());
    if (runtime == RuntimeDir::Redirect) {
        m_runtimeRedirected = true;
        point("XDG_RUNTIME_DIR", runtimeDir());
        // QStandardPaths insists on a private runtime folder.
        QFile::setPermissions(runtimeDir(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

QString TemporaryXdgFolders::configHome() const
{
    return m_root.filePath(QStringLiteral("config"));
}

QString TemporaryXdgFolders::dataHome() const
{
    return m_root.filePath(QStringLiteral("data"));
}

QString TemporaryXdgFolders::cacheHome() const
{
    return m_root.filePath(QStringLiteral("cache"));
}

QString TemporaryXdgFolders::runtimeDir() const
{
    return m_runtimeRedirected ? m_root.filePath(QStringLiteral("runtime")) : QString();
}

void TemporaryXdgFolders::point(const char *name, const QString &folder)
{
    QDir().mkpath(folder);
    m_environment.set(name, QFile::encodeName(folder));
}
