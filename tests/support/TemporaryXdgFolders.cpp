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

void TemporaryXdgFolders::hideSystemFolders()
{
    m_environment.set("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("none"))));
    m_environment.set("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("none"))));
}

QString TemporaryXdgFolders::writeDesktopEntry(const QString &id, const QString &name, const QString &exec) const
{
    const QString applications = dataHome() + QStringLiteral("/applications");
    if (!QDir().mkpath(applications))
        return {};
    QFile entry(applications + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    if (!entry.open(QIODevice::WriteOnly))
        return {};
    entry.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n");
    return entry.fileName();
}

bool TemporaryXdgFolders::setDefaultMusicPlayer(const QString &id) const
{
    if (!QDir().mkpath(configHome()))
        return false;
    QFile list(configHome() + QStringLiteral("/mimeapps.list"));
    if (!list.open(QIODevice::WriteOnly))
        return false;
    if (!id.isEmpty())
        list.write("[Default Applications]\naudio/mpeg=" + id.toUtf8() + ".desktop\n");
    return true;
}
