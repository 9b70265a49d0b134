/*
 * Finds a MIME type's default application by parsing the desktop's list files into nested hashes
 * and searching them in precedence order. listFiles() builds the paths from the environment,
 * readGroups() turns each into group, key and ids, and defaultEntryPath() tries the ids through
 * installedEntry() until one leads to a readable application entry. Nothing is kept between calls,
 * so a change of the files or the environment shows on the next call.
 */
#include "platform/DefaultApplications.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

namespace DefaultApplications {

namespace {

constexpr qint64 kMaxListBytes = 4 << 20;

// An unset, empty or relative value gives the fallback under the home folder, which is why the
// fallback starts with a slash.
QString homeDirectory(const char *variable, const QString &fallback)
{
    const QString value = QFile::decodeName(qgetenv(variable));
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
}

// Relative and empty parts are left out, and the fallback stands in only when nothing is left:
// "/a:rel::/b" gives "/a" and "/b", while "rel" alone gives the fallback.
QStringList directories(const char *variable, const QStringList &fallback)
{
    QStringList found;
    for (const QString &part : QFile::decodeName(qgetenv(variable)).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(part))
            found.append(part);
    }
    return found.isEmpty() ? fallback : found;
}

QStringList desktopNames()
{
    QStringList names;
    for (const QString &name :
         QString::fromUtf8(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A name is only ever part of a file name.
        if (!name.contains(QLatin1Char('/')))
            names.append(name.toLower());
    }
    return names;
}

// The groups of a key file, group -> key -> value ids (";"-separated lists).
using Groups = QHash<QString, QHash<QString, QStringList>>;

// A file that is missing, unreadable or too large gives no groups, the same as an empty one, so
// callers need not test for existence.
Groups readGroups(const QString &path)
{
    Groups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxListBytes)
        return groups;
    const QString text = QString::fromUtf8(file.read(kMaxListBytes));
    QString group;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).toString();
            continue;
        }
        // Lines without "=", with nothing before it, or ahead of the first group header are
        // skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || group.isEmpty())
            continue;
        QStringList ids;
        for (QStringView id : line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            id = id.trimmed();
            if (!id.isEmpty())
                ids.append(id.toString());
        }
        // Appending lets a key or group that is repeated in one file add its ids in file order
        // instead of replacing the earlier ones.
        groups[group][line.left(equals).trimmed().toString()] += ids;
    }
    return groups;
}

// The installed application entry of a desktop entry id, else empty. An id "a-b.desktop" may
// also lie as "a/b.desktop" in a subfolder.
QString installedEntry(const QString &id)
{
    if (!id.endsWith(QLatin1String(".desktop")) || id.startsWith(QLatin1Char('.')) || id.contains(QLatin1Char('/')))
        return {};
    QString relative = id;
    // Each pass turns the leftmost dash left into a slash, so the loop ends when the dashes run
    // out: "a-b-c.desktop" is tried as such, then as "a/b-c.desktop", then as "a/b/c.desktop". A
    // file that is found but that DesktopEntry::read() refuses, such as a hidden one, does not
    // stop the search.
    for (;;) {
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, relative);
        if (!path.isEmpty() && DesktopEntry::read(path))
            return path;
        const qsizetype dash = relative.indexOf(QLatin1Char('-'));
        if (dash < 0)
            return {};
        relative[dash] = QLatin1Char('/');
    }
}

} // namespace

QStringList listFiles()
{
    QStringList folders{homeDirectory("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
    folders += directories("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    folders.append(homeDirectory("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications"));
    for (const QString &data : directories("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}))
        folders.append(data + QStringLiteral("/applications"));
    const QStringList desktops = desktopNames();
    QStringList files;
    // The folder is the outer loop: a plain "mimeapps.list" in an earlier folder ranks above a
    // desktop's own list in a later one.
    for (const QString &folder : std::as_const(folders)) {
        for (const QString &desktop : desktops)
            files.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

QString defaultEntryPath(const QString &mimeType)
{
    const QStringList files = listFiles();
    QList<Groups> lists;
    for (const QString &file : files)
        lists.append(readGroups(file));
    // The first group is searched through all files before the second is looked at, so a default
    // in the last file beats an added association in the first.
    for (const QString group : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
        // Starts empty for each group, because a removal may only affect its own file and those
        // after it.
        QSet<QString> removed;
        for (const Groups &list : std::as_const(lists)) {
            const QStringList gone = list.value(QStringLiteral("Removed Associations")).value(mimeType);
            // Joined before this file's ids are tried, so that a file's removals also apply to its
            // own entries.
            removed.unite(QSet<QString>(gone.cbegin(), gone.cend()));
            for (const QString &id : list.value(group).value(mimeType)) {
                if (removed.contains(id))
                    continue;
                const QString path = installedEntry(id);
                if (!path.isEmpty())
                    return path;
            }
        }
    }
    // Every entry that claims the type, as the applications folders' caches list them.
    QSet<QString> removed;
    // The caches rank below all list files, so here the removals of every list are gathered before
    // the first cache is read.
    for (const Groups &list : std::as_const(lists)) {
        const QStringList gone = list.value(QStringLiteral("Removed Associations")).value(mimeType);
        removed.unite(QSet<QString>(gone.cbegin(), gone.cend()));
    }
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const Groups cache = readGroups(folder + QStringLiteral("/mimeinfo.cache"));
        for (const QString &id : cache.value(QStringLiteral("MIME Cache")).value(mimeType)) {
            if (removed.contains(id))
                continue;
            const QString path = installedEntry(id);
            if (!path.isEmpty())
                return path;
        }
    }
    return {};
}

} // namespace DefaultApplications
