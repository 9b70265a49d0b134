/*
 * Each append adds to one buffer, resumes the search for a CR where the last call stopped, and
 * moves finished frames to a queue that takeFrame empties from the front. Between calls the buffer
 * begins with the first byte of the unfinished frame, and m_scanned counts from there. Going over
 * the limit is final, yet frames queued before it can still be taken.
 */
#include "remote/LinkFrameReader.h"

#include <cstring>

LinkFrameReader::LinkFrameReader(qint64 maxFrameBytes)
    : m_maxFrameBytes(maxFrameBytes)
{
}

bool LinkFrameReader::append(QByteArrayView bytes)
{
    if (m_overflowed)
        return false;
    m_buffer.append(bytes);
    const char *const data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype frameStart = 0;
    qsizetype scan = m_scanned;
    for (;;) {
        const void *found = std::memchr(data + scan, '\r', size_t(size - scan));
        if (!found) {
            scan = size;
            break;
        }
        const qsizetype cr = static_cast<const char *>(found) - data;
        if (cr + 1 == size) {
            scan = cr; // the LF may come with the next bytes
            break;
        }
        if (data[cr + 1] != '\n') {
            // A CR without its LF is frame content. The search goes on at the very next byte,
            // which may itself be the CR that counts, as in CR CR LF.
            scan = cr + 1;
            continue;
        }
        if (cr - frameStart > m_maxFrameBytes) {
            overflow();
            return false;
        }
        if (frameStart == 0 && cr + 2 == size) {
            // The bytes end with this frame: hand the buffer over instead of copying it.
            QByteArray frame = std::move(m_buffer);
            frame.truncate(cr);
            m_frames.push_back(std::move(frame));
            m_buffer = QByteArray();
            m_scanned = 0;
            return true;
        }
        m_frames.push_back(QByteArray(data + frameStart, cr - frameStart));
        frameStart = cr + 2;
        scan = frameStart;
    }
    if (frameStart > 0) {
        // The scan mark moves with the bytes: after "ab", CR, LF, "cd" it drops from 6 to 2, the
        // length of "cd".
        m_buffer.remove(0, frameStart);
        scan -= frameStart;
    }
    m_scanned = scan;
    // A CR at the end may yet be the start of the terminator.
    const qsizetype held = m_buffer.size() - (m_buffer.endsWith('\r') ? 1 : 0);
    if (held > m_maxFrameBytes) {
        overflow();
        return false;
    }
    return true;
}

std::optional<QByteArray> LinkFrameReader::takeFrame()
{
    if (m_frames.empty())
        return std::nullopt;
    QByteArray frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

void LinkFrameReader::overflow()
{
    m_overflowed = true;
    m_buffer = QByteArray();
    m_scanned = 0;
}
