/*
 * Serves TagLib's reads from two kept blocks. The constructor fixes the size once; readBlock()
 * copies through blockAt(), which fills a missing block with readAt(), while reads longer than a
 * block bypass both. pread() takes its own offset, so m_position alone marks the place.
 */
#include "platform/AudioFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AudioFileStream::AudioFileStream(const QByteArray &path)
    : m_path(path)
{
    // O_NONBLOCK lets the open of a pipe without a writer return at once, so that fstat() can
    // refuse it.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = qint64(info.st_size);
}

AudioFileStream::~AudioFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 AudioFileStream::readAt(qint64 offset, char *out, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_fd, out + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

const AudioFileStream::Block *AudioFileStream::blockAt(qint64 position)
{
    if (m_first.holds(position))
        return &m_first;
    if (m_last.holds(position))
        return &m_last;
    // Rounds down to a block start: 70000 gives 65536, which goes to m_last; only block 0 goes to
    // m_first, so later reads never displace it.
    const qint64 at = position / kBlockBytes * kBlockBytes;
    Block &block = at == 0 ? m_first : m_last;
    block.bytes = TagLib::ByteVector(uint(std::min(kBlockBytes, m_size - at)), 0);
    // Cut to what was read: if that is nothing, holds() fails, null is returned and the next call
    // tries again.
    block.bytes.resize(uint(readAt(at, block.bytes.data(), qint64(block.bytes.size()))));
    block.at = at;
    return block.holds(position) ? &block : nullptr;
}

TagLib::ByteVector AudioFileStream::readBlock(unsigned long length)
{
    if (m_fd < 0 || m_position >= m_size || length == 0)
        return TagLib::ByteVector();
    const qint64 wanted = std::min(qint64(std::min<unsigned long>(length, 0x7FFFFFFFul)), m_size - m_position);
    TagLib::ByteVector bytes(uint(wanted), 0);
    qint64 done = 0;
    if (wanted > kBlockBytes) {
        done = readAt(m_position, bytes.data(), wanted);
    } else {
        while (done < wanted) {
            const Block *block = blockAt(m_position + done);
            if (!block)
                break;
            // A read across a boundary takes two turns: 10 bytes at 65530 give 6, then 4 from the
            // next block.
            const qint64 from = m_position + done - block->at;
            const qint64 count = std::min(wanted - done, qint64(block->bytes.size()) - from);
            std::memcpy(bytes.data() + done, block->bytes.data() + from, size_t(count));
            done += count;
        }
    }
    bytes.resize(uint(done));
    m_position += done;
    return bytes;
}

void AudioFileStream::seek(long offset, Position from)
{
    const qint64 base = from == Beginning ? 0 : from == Current ? m_position : m_size;
    const qint64 position = base + qint64(offset);
    // A place past the end is accepted; readBlock() then returns nothing.
    if (position >= 0)
        m_position = position;
}
