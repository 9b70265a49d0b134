#pragma once

#include "platform/MusicFolderCache.h"
#include "platform/MusicFolderLibrary.h"
#include "support/SyntheticAudioFiles.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <stop_token>
#include <vector>

// A music folder and a cache file in one temporary folder, with real audio files whose tags
// are written through TagLib, as a desktop player's tag editor writes them.
class MusicFolderFiles : public ::testing::Test
{
protected:
    struct Pass {
        bool read = false;
        QString error;
        QList<MusicLibraryItem> songs;
        MusicFolderLibrary::Report report;
    };

    QString music() const { return m_dir.filePath(QStringLiteral("Music")); }
    // The music folder's canonical path, as the library file names its folder.
    QByteArray root() const { return QFile::encodeName(QDir(music()).canonicalPath()); }
    QString cachePath() const { return m_dir.filePath(QStringLiteral("cache/music-library.cache")); }
    QString path(const QString &relative) const { return music() + QLatin1Char('/') + relative; }

    // Writes `bytes` at `relative` below the music folder, making its folders.
    QString write(const QString &relative, const QByteArray &bytes);
    // A WAV file of `milliseconds` with `tags` written through TagLib (none when all empty).
    QString writeWav(const QString &relative, int milliseconds, const SyntheticAudioFiles::Tags &tags = {});
    // An MP3 file of `frames` frames with `tags` written through TagLib.
    QString writeMp3(const QString &relative, int frames, const SyntheticAudioFiles::Tags &tags = {});
    // Writes the tags of the file at `path` through TagLib, replacing those it had, and moves
    // its modification time on by `seconds`, so that a pass sees the change even within the
    // file system's time resolution.
    static void tag(const QString &path, const SyntheticAudioFiles::Tags &tags, int seconds = 0);

    // One pass over the music folder with the cache, stopped when `stop` is.
    Pass scan(std::stop_token stop = {}) const { return scanFolder(music(), std::move(stop)); }
    // The same over the folder at `folder`, with the same cache.
    Pass scanFolder(const QString &folder, std::stop_token stop = {}) const;
    // The same on a thread bound by file and folder rights as any user is (boundByRights).
    Pass scanBoundByRights() const;
    // Runs `work` on a thread bound by file and folder rights as any user is: the
    // super-user's power to pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) is dropped
    // for that thread alone, and so for the threads it starts (a walk's). Fails the test when
    // it cannot be.
    static void boundByRights(const std::function<void()> &work);
    // Runs `work` on a thread with a mount namespace of its own, and so the threads it starts
    // (a walk's): what it mounts no other thread sees, and all of it goes when the thread
    // ends, however the test ends. Fails the test when it cannot be.
    static void inPrivateMounts(const std::function<void()> &work);
    // Within inPrivateMounts: a file system of its own (a disk) mounted at `folder`, made
    // when missing; the folder `from` mounted at `to` as well (a bind mount); and a mount
    // taken away, the folder below it left as it was.
    static void mountDisk(const QString &folder);
    static void bindMount(const QString &from, const QString &to);
    static void unmount(const QString &folder);
    // Every entry of the library file at `path`, of the folder whose canonical path is
    // `root`, decoded: for a test that changes what a pass left before the next one.
    static MusicFolderCache::Status readEntries(const QString &path, const QByteArray &root,
                                                std::vector<MusicFolderCache::Entry> &entries);
    // The bytes of the file at `path` (empty when there is none).
    static QByteArray contents(const QString &path);
    // The song with `title`; fails the test when there is none.
    static MusicLibraryItem song(const QList<MusicLibraryItem> &songs, const QString &title);

    QTemporaryDir m_dir;
};
