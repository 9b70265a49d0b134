#pragma once

#include "model/MessageEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <optional>

// Cuts the byte stream of one link connection into frames: each frame is the bytes up to the
// next CR LF, without those two bytes (the framing of MessageEncoding.h). Bytes may arrive in
// pieces of any size; every way of cutting a stream gives the same frames. Each byte is
// looked at once: a frame that arrives a byte at a time is never searched again from its
// start.
//
// A frame that grows past the limit without its CR LF (or a complete one over it) is never
// handed out: the reader drops what it holds of it, keeps the frames that came before, and
// takes no more bytes; the connection is to be closed.
//
// A plain value: one per connection, used on one thread.
class LinkFrameReader
{
public:
    explicit LinkFrameReader(qint64 maxFrameBytes = MessageEncoding::kMaxFrameBytes);

    // Adds bytes that arrived. False once a frame went over the limit (then and after).
    bool append(QByteArrayView bytes);

    // The oldest complete frame not yet taken, or none.
    std::optional<QByteArray> takeFrame();
    bool hasFrame() const { return !m_frames.empty(); }

    bool overflowed() const { return m_overflowed; }
    // Bytes held of the frame not yet complete.
    qsizetype pendingBytes() const { return m_buffer.size(); }

private:
    void overflow();

    const qint64 m_maxFrameBytes;
    QByteArray m_buffer;           // the start of the frame not yet complete
    qsizetype m_scanned = 0;       // bytes of m_buffer known to hold no CR that ends a frame
    std::deque<QByteArray> m_frames;
    bool m_overflowed = false;
};
