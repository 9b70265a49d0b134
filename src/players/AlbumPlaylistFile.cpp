/*
 * Builds the text of an album playlist and keeps it as a single file under the user's runtime
 * folder. write() gets the text from contents(), makes the folder and replaces the file in one
 * step; remove() deletes the file, then its folder if that is left empty. Nothing is remembered
 * between calls: both work the place out anew through path(), and an empty path ends them early.
 */
#include "players/AlbumPlaylistFile.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kFolderName = QStringLiteral("co.ferrow.Trovine");
const QString kFileName = QStringLiteral("Trovine.m3u");

QString folder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(kFolderName);
}

// The text on one line: every control character (line breaks among them) a space.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

QString AlbumPlaylistFile::path()
{
    const QString place = folder();
    return place.isEmpty() ? QString() : QDir(place).filePath(kFileName);
}

QByteArray AlbumPlaylistFile::contents(const QList<Song> &songs, Format format)
{
    // The break goes only between addresses: two songs give "a\nb", one gives "a", none gives
    // empty contents.
    if (format == Format::Addresses) {
        QByteArrayList lines;
        for (const Song &song : songs)
            lines.append(oneLine(song.address).toUtf8());
        return lines.join('\n');
    }
    QByteArray text("#EXTM3U\n");
    for (const Song &song : songs) {
        const QString shown = song.artist.isEmpty() ? song.title : song.artist + QStringLiteral(" - ") + song.title;
        // A length of 0 is written as 0; any negative one becomes -1.
        text += "#EXTINF:" + QByteArray::number(song.seconds >= 0 ? song.seconds : -1) + ','
            + oneLine(shown).toUtf8() + '\n';
        text += oneLine(song.address).toUtf8() + '\n';
    }
    return text;
}

QString AlbumPlaylistFile::write(const QList<Song> &songs, QString *error, Format format)
{
    const QString file = path();
    if (file.isEmpty()) {
        if (error)
            *error = QStringLiteral("there is no runtime folder");
        return {};
    }
    // Private to the user, as the runtime folder itself is: the list tells what is played.
    if (!QDir().mkpath(folder())
        || !QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        if (error)
            *error = QStringLiteral("the folder %1 cannot be made").arg(folder());
        return {};
    }
    QSaveFile saved(file);
    const QByteArray bytes = contents(songs, format);
    // A short write counts as a failure too. Without commit() QSaveFile drops its temporary file,
    // so a playlist written earlier stays as it was.
    if (!saved.open(QIODevice::WriteOnly) || saved.write(bytes) != bytes.size() || !saved.commit()) {
        if (error)
            *error = saved.errorString();
        return {};
    }
    return file;
}

void AlbumPlaylistFile::remove()
{
    const QString file = path();
    if (file.isEmpty() || !QFile::exists(file))
        return;
    QFile::remove(file);
    // Only when empty: rmdir leaves a folder that holds anything.
    QDir().rmdir(folder());
}
