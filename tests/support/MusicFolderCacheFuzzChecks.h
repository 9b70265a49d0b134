#pragma once

#include <QByteArray>
#include <QString>

// What the music library file's fuzz target (fuzz/music_folder_cache.cpp) checks on one input,
// shared with the test suite so that an input that ever fails there becomes a case of the
// ordinary tests (tests/platform/musicfolder/MusicFolderCacheTest.cpp runs these checks on
// each damaged file it reads).
//
// An input is a library file without its last 8 bytes: its checksum is computed and put after
// it (file()), so that the reader's checks of the structure are reached and not stopped by the
// checksum. The file is read for the music folder its own header names, when the header holds
// one (folder()), so that only the version makes a file foreign. The file is read from a
// buffer of its exact size, and the reader's answer is compared with a plain reading of the
// layout written down in platform/MusicFolderCache.h, done here apart from the reader:
//   - both give the same status (read, damaged or foreign), and a refused file leaves nothing;
//   - a read file's version, folder and mount points (folder, device, and the index its
//     folder finds) are the plain reading's;
//   - a read file's entries have paths that are not empty, lie inside the file, and rise
//     strictly byte by byte;
//   - every entry, decoded through entry(), the accessors and song(), in file order and then
//     again backwards (a song shares the texts of the song decoded before it), equals the plain
//     reading's: a repeated text is the field's last text written in full, an absent text is
//     null, an empty one is not;
//   - moved to another folder (Contents::moveTo), the file holds the plain reading's entries
//     and mount points with their paths moved, sorted again, one of each path.
namespace MusicFolderCacheFuzzChecks {

// The first check that failed on `input`, or the empty text.
QString failure(const QByteArray &input);

// The library file `input` stands for: the input, then its checksum.
QByteArray file(const QByteArray &input);

// The music folder the file is read for: the one its header names, else a fixed path.
QByteArray folder(const QByteArray &input);

} // namespace MusicFolderCacheFuzzChecks
