#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

// A read-only TagLib stream over an audio file, for reading its tags and properties
// (AudioFileTags): the file is read in blocks of kBlockBytes, and its first block and the one
// read last are kept, so that TagLib's many small reads and seeks (a FLAC file's metadata
// blocks one by one, an MP3 file's frame headers, the tags looked for at both ends of a file)
// cost one system call for each block rather than two or three for each read, as a stream
// of the C library costs, whose buffer every seek drops. The file's position and length are
// kept here: a seek reads nothing. A read larger than a block is read at once, into the
// bytes returned.
//
// Behaves as TagLib's own file stream opened read-only: a read at or past the end gives
// what there is (nothing, past it), a seek before the start is refused (the position stays),
// the writing calls change nothing. Only a regular file is opened, without waiting: a pipe
// or device put where a song was is refused, as one that cannot be read (isOpen() false).
// A read the system refuses (EIO) gives what was read before it.
//
// One thread at a time, as TagLib's objects are used.
class AudioFileStream : public TagLib::IOStream
{
public:
    static constexpr qint64 kBlockBytes = 64 * 1024;

    // Opens the file at `path`, the file system's own bytes.
    explicit AudioFileStream(const QByteArray &path);
    ~AudioFileStream() override;
    AudioFileStream(const AudioFileStream &) = delete;
    AudioFileStream &operator=(const AudioFileStream &) = delete;

    TagLib::FileName name() const override { return m_path.constData(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_fd >= 0; }
    void seek(long offset, Position from = Beginning) override;
    long tell() const override { return long(m_position); }
    long length() override { return long(m_size); }
    void truncate(long) override {}

private:
    struct Block {
        qint64 at = -1; // its offset in the file; -1 when none is read
        TagLib::ByteVector bytes;
        bool holds(qint64 position) const { return at >= 0 && position >= at && position < at + qint64(bytes.size()); }
    };
    // The block that holds `position` (< m_size), read when it is not at hand; null when it
    // cannot be read.
    const Block *blockAt(qint64 position);
    // Reads `length` bytes at `offset` into `out`; how many it read (fewer at the end of the
    // file or on an error).
    qint64 readAt(qint64 offset, char *out, qint64 length);

    const QByteArray m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_position = 0;
    Block m_first;
    Block m_last;
};
