#pragma once

#include "support/SyntheticAudioFiles.h"

#include <QByteArray>

// Files below one folder named by the file system's bytes, a name that is not UTF-8 included
// (Latin-1 names are common in old collections), with tags written through TagLib as a
// desktop player's tag editor writes them.
//
// Everything below the folder is removed by its bytes when this goes: Qt spells file names as
// text, which cannot hold such a name, so QTemporaryDir's own removal would leave it behind.
// Make the folder inside the test's temporary folder and declare this after that folder.
class ByteNamedFiles
{
public:
    // `folder` is made when missing.
    explicit ByteNamedFiles(QByteArray folder);
    ~ByteNamedFiles();
    ByteNamedFiles(const ByteNamedFiles &) = delete;
    ByteNamedFiles &operator=(const ByteNamedFiles &) = delete;

    const QByteArray &folder() const { return m_folder; }
    QByteArray path(const QByteArray &relative) const { return m_folder + '/' + relative; }

    // Writes `bytes` at `relative`, making its folders; its path. Fails the test when it
    // cannot.
    QByteArray write(const QByteArray &relative, const QByteArray &bytes) const;
    // Writes `audio` (SyntheticAudioFiles) at `relative`, then `tags` through TagLib and,
    // when given, `frontCover` (an encoded picture) as its ID3v2 front cover (MP3 and WAV
    // files); its path. Fails the test when it cannot.
    QByteArray writeTagged(const QByteArray &relative, const QByteArray &audio, const SyntheticAudioFiles::Tags &tags,
                           const QByteArray &frontCover = QByteArray()) const;

    // Replaces the tags of the file at `path` (any bytes) with `tags` (the empty ones left
    // out) through TagLib. False when TagLib cannot open or save it.
    static bool writeTags(const QByteArray &path, const SyntheticAudioFiles::Tags &tags);

private:
    QByteArray m_folder;
};
