#include "settings/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Characters that make an Exec argument need quotes (Desktop Entry, "The Exec key").
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
// Inside quotes these are preceded by a backslash.
const QString kEscapedInQuotes = QStringLiteral("\"`$\\");

} // namespace

LoginItem::LoginItem(const QString &applicationPath)
    : m_applicationPath(applicationPath.isEmpty() ? QCoreApplication::applicationFilePath() : applicationPath)
{
}

QString LoginItem::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) % QStringLiteral("/autostart/")
        % QLatin1String(kHelperIdentifier) % QStringLiteral(".desktop");
}

QString LoginItem::helperPath(const QString &applicationPath)
{
    if (!QDir::isAbsolutePath(applicationPath))
        return QString();
    const QString binFolder = QFileInfo(applicationPath).absolutePath();
    const QString prefix = QFileInfo(binFolder).absolutePath();
    if (binFolder == prefix)
        return QString();
    return QDir(prefix).filePath(QStringLiteral("libexec/trovine/trovine-helper"));
}

QString LoginItem::execArgument(const QString &argument)
{
    QString quoted = argument;
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || kReserved.contains(c);
    if (needsQuotes) {
        quoted.clear();
        for (const QChar c : argument) {
            if (kEscapedInQuotes.contains(c))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The file's own string escapes are undone before the Exec line is split.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QString LoginItem::execLine(const QString &helper)
{
    // GLib (GNOME's autostart, gio launch) looks for the program named by the line before it
    // expands "%%" to "%", so a helper path holding a "%" would be taken for a missing program
    // and the entry refused. Through env, the program looked for is env, which then runs the
    // path as expanded.
    if (helper.contains(QLatin1Char('%')))
        return QStringLiteral("env ") + execArgument(helper);
    return execArgument(helper);
}

bool LoginItem::isRegistered() const
{
    QFile entry(entryPath());
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Hidden")
            && line.mid(equals + 1).trimmed() == QLatin1String("true"))
            return false;
    }
    return true;
}

bool LoginItem::setEnabled(bool enabled) const
{
    const QString path = entryPath();
    if (!enabled) {
        const QFileInfo entry(path);
        if (!entry.exists() && !entry.isSymLink())
            return true;
        return QFile::remove(path);
    }
    const QString helper = helperPath(m_applicationPath);
    const QFileInfo helperInfo(helper);
    if (helper.isEmpty() || !helperInfo.isFile() || !helperInfo.isExecutable())
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Trovine\n"
                                            "Comment=Starts Trovine at login\n"
                                            "Icon=co.ferrow.Trovine\n"
                                            "Exec=")
        % execLine(helper) % QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    file.write(contents.toUtf8());
    return file.commit();
}
