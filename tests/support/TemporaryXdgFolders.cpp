/*
 * Redirects the XDG variables to sub-folders of a temporary folder and manages desktop entries in
 * the pinned folders. Both helpers for entries write through writeDesktopFile(), which records
 * each path, and then wait until the desktop shows the change. The destructor uses that record to
 * delete the files and waits until the desktop has dropped them.
 */
#include "support/TemporaryXdgFolders.h"

#include "platform/DesktopApplications.h"
#include "support/EventWait.h"
#include "support/PinnedDesktopFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

TemporaryXdgFolders::TemporaryXdgFolders(RuntimeDir runtime)
{
    // Ends the program, since without the folder there is nowhere to point the variables.
    if (!m_root.isValid())
        qFatal("TemporaryXdgFolders: cannot create a temporary folder: %s",
               qPrintable(m_root.errorString()));
    point("XDG_CONFIG_HOME", configHome());
    point("XDG_DATA_HOME", dataHome());
    point("XDG_CACHE_HOME", cacheHome());
    if (runtime == RuntimeDir::Redirect) {
        // Must be set before the call below: runtimeDir() returns an empty path until then.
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
    // The folder is made first, so the variable names one that is already there.
    QDir().mkpath(folder);
    m_environment.set(name, QFile::encodeName(folder));
}

namespace {

const QString kMusicType = QStringLiteral("audio/mpeg");

// The entry id of a desktop entry file in one of the pinned applications folders ("a/b.desktop"
// is "a-b.desktop"); empty for any other file.
QString entryId(const QString &path)
{
    // Comparing with the slash included keeps out a sibling folder whose name merely starts the
    // same. The list of default applications has no .desktop ending and so gives no id.
    for (const QString &folder : {PinnedDesktopFolders::userApplications(), PinnedDesktopFolders::systemApplications()}) {
        if (path.startsWith(folder + QLatin1Char('/')) && path.endsWith(QLatin1String(".desktop")))
            return path.mid(folder.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
    }
    return {};
}

} // namespace

TemporaryXdgFolders::~TemporaryXdgFolders()
{
    // A test that wrote no desktop files doesn't touch the desktop and has no wait.
    if (m_desktopFiles.isEmpty())
        return;
    QStringList ids;
    for (auto it = m_desktopFiles.crbegin(); it != m_desktopFiles.crend(); ++it) {
        QFile::remove(*it);
        if (const QString id = entryId(*it); !id.isEmpty())
            ids.append(id);
    }
    DesktopApplications &desktop = DesktopApplications::standard();
    // Waits for two things: the default player is none of the removed entries, and none of them
    // can be looked up. Running out of time gives just a warning.
    const bool forgotten = EventWait::until([&] {
        const std::optional<DesktopApplications::Application> music = desktop.defaultForType(kMusicType);
        return (!music || !ids.contains(music->id))
            && std::none_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return desktop.application(id).has_value(); });
    });
    if (!forgotten)
        qWarning("TemporaryXdgFolders: the desktop still shows applications of a finished test: %s", qPrintable(ids.join(u' ')));
}

bool TemporaryXdgFolders::writeDesktopFile(const QString &path, const QByteArray &contents)
{
    const QString root = QFileInfo(PinnedDesktopFolders::dataHome()).absolutePath() + QLatin1Char('/');
    // The checks come before mkpath(), so a refused path leaves no new folders behind.
    if (!PinnedDesktopFolders::isPinned() || !QFileInfo(path).absoluteFilePath().startsWith(root)
        || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        return false;
    // Recorded after the commit and once per path, so rewriting a file adds no second entry.
    if (!m_desktopFiles.contains(path))
        m_desktopFiles.append(path);
    return true;
}

QString TemporaryXdgFolders::writeDesktopEntry(const QString &id, const QString &name, const QString &exec,
                                               const QStringList &mimeTypes)
{
    const QString path = PinnedDesktopFolders::userApplications() + QLatin1Char('/') + id + QStringLiteral(".desktop");
    // Name and command go in as given; a line break in either would start a new line of the entry.
    QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n";
    if (!mimeTypes.isEmpty())
        entry += "MimeType=" + mimeTypes.join(QLatin1Char(';')).toUtf8() + ";\n";
    if (!writeDesktopFile(path, entry))
        return {};
    const bool shown = EventWait::until([&] {
        const std::optional<DesktopApplications::Application> entry =
            DesktopApplications::standard().application(id + QStringLiteral(".desktop"));
        // The id alone is not enough: a system entry or the file's earlier contents could already
        // answer to it.
        return entry && entry->filePath == path && entry->name.trimmed() == name.trimmed();
    });
    return shown ? path : QString();
}

bool TemporaryXdgFolders::setDefaultMusicPlayer(const QString &id)
{
    // "player" becomes audio/mpeg=player.desktop, so the id comes without the suffix. An empty id
    // writes an empty list over the earlier one.
    const QByteArray list = id.isEmpty() ? QByteArray() : "[Default Applications]\naudio/mpeg=" + id.toUtf8() + ".desktop\n";
    if (!writeDesktopFile(PinnedDesktopFolders::configHome() + QStringLiteral("/mimeapps.list"), list))
        return false;
    return EventWait::until([&] {
        const std::optional<DesktopApplications::Application> music = DesktopApplications::standard().defaultForType(kMusicType);
        // With an empty id, a default of whatever origin keeps this waiting, and the result is
        // false once time runs out.
        return id.isEmpty() ? !music : music && music->id == id + QStringLiteral(".desktop");
    });
}
