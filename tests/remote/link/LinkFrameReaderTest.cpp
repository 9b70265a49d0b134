/*
 * Feeds byte streams to LinkFrameReader in pieces of many sizes and checks that the frames depend
 * on the bytes alone, not on where the stream was cut. The tests share framesOf(), which appends a
 * piece, takes every frame that is ready, and goes on with the next piece. Frames end at CR LF,
 * and a frame over the reader's limit stops the reader for good.
 */
#include "remote/LinkFrameReader.h"

#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The frames a reader hands out for `stream` fed in pieces of the given sizes (cycled).
QList<QByteArray> framesOf(const QByteArray &stream, const QList<qsizetype> &pieces, qint64 limit = 1 << 20,
                           bool *overflowed = nullptr)
{
    // The list of pieces must not be empty and its sizes must be above zero, or the loop below
    // would never reach the end of the stream. The default limit of 1 MiB leaves room for the 300
    // KiB frames used further down.
    LinkFrameReader reader(limit);
    QList<QByteArray> frames;
    qsizetype at = 0;
    for (int i = 0; at < stream.size(); ++i) {
        const qsizetype size = qMin(pieces[i % pieces.size()], stream.size() - at);
        // The result of append() is ignored on purpose, so feeding continues after an overflow and
        // shows that no later frame comes out.
        reader.append(QByteArrayView(stream).sliced(at, size));
        at += size;
        while (std::optional<QByteArray> frame = reader.takeFrame())
            frames.append(*frame);
    }
    if (overflowed)
        *overflowed = reader.overflowed();
    return frames;
}

TEST(LinkFrameReader, EveryCuttingOfAStreamGivesTheSameFrames)
{
    struct Case {
        const char *name;
        QByteArray stream;
        QList<QByteArray> frames;
    };
    QByteArray everyByte; // CR comes before 0x0E, never before LF
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    const Case cases[] = {
        {"two frames", "<a/>\r\n<b/>\r\n", {"<a/>", "<b/>"}},
        {"CR LF alone gives an empty frame", "\r\n<b/>\r\n", {"", "<b/>"}},
        {"a lone CR or LF stays inside", "a\rb\nc\r\n", {"a\rb\nc"}},
        {"CR CR LF", "a\r\r\n", {"a\r"}},
        {"LF CR LF", "a\n\r\nb\r\n", {"a\n", "b"}},
        {"no terminator yet", "<a/>\r\n<b/>\r", {"<a/>"}},
        {"CR LF CR LF", "\r\n\r\n", {"", ""}},
        {"bytes of every value", everyByte + "\r\n", {everyByte}},
    };
    // The fixed seed gives the same cuttings in every run, so a failure can be repeated.
    QRandomGenerator random(22);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Pieces of one byte put CR and LF into different appends. The last cutting takes one byte
        // first and then the rest of the stream, because framesOf() trims a piece to what is left.
        QList<QList<qsizetype>> cuttings = {{1}, {2}, {3}, {c.stream.size()}, {1, 64 * 1024}};
        for (int round = 0; round < 20; ++round) {
            QList<qsizetype> pieces;
            for (int i = 0; i < 8; ++i)
                pieces.append(1 + random.bounded(5));
            cuttings.append(pieces);
        }
        for (const QList<qsizetype> &pieces : cuttings)
            EXPECT_EQ(framesOf(c.stream, pieces), c.frames) << "pieces " << pieces.first();
    }
}

TEST(LinkFrameReader, FramesOfRealSizeInAnyPieces)
{
    QByteArray big(300 * 1024, 'x');
    for (qsizetype i = 0; i < big.size(); i += 977)
        big[i] = '\r'; // a CR not followed by LF never ends a frame
    // The stream is 614,414 bytes long, so with pieces of one byte the reader gets that many
    // appends, with a takeFrame() after each.
    const QByteArray stream = big + "\r\n" + "<small/>\r\n" + big + "\r\n";
    for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), qsizetype(64 * 1024), stream.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(framesOf(stream, {piece}), (QList<QByteArray>{big, "<small/>", big}));
    }
}

TEST(LinkFrameReader, AFrameOverTheLimitIsNeverHandedOut)
{
    struct Case {
        const char *name;
        QByteArray stream;
        QList<QByteArray> frames;
        bool overflows;
    };
    // Ten bytes are exactly the limit used below. A CR after them may still begin the terminator,
    // so it must not count as an eleventh byte.
    const QByteArray atLimit(10, 'a');
    const QByteArray overLimit(11, 'b');
    const Case cases[] = {
        {"a frame at the limit", atLimit + "\r\n" + "c\r\n", {atLimit, "c"}, false},
        {"at the limit, its CR still to come", atLimit, {}, false},
        {"at the limit, its LF still to come", atLimit + "\r", {}, false},
        {"growing past it", "first\r\n" + overLimit, {"first"}, true},
        {"a complete frame over it", "first\r\n" + overLimit + "\r\nlast\r\n", {"first"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With the whole stream in one append, "first" must still come out although that same
        // append passes the limit.
        for (qsizetype piece : {qsizetype(1), qsizetype(4), c.stream.size()}) {
            bool overflowed = false;
            EXPECT_EQ(framesOf(c.stream, {piece}, 10, &overflowed), c.frames) << "pieces of " << piece;
            EXPECT_EQ(overflowed, c.overflows) << "pieces of " << piece;
        }
    }

    LinkFrameReader reader(10);
    EXPECT_FALSE(reader.append(overLimit));
    // Passing the limit also drops what was buffered.
    EXPECT_EQ(reader.pendingBytes(), 0);
    // Nothing more is taken once the limit was passed.
    EXPECT_FALSE(reader.append("ok\r\n"));
    EXPECT_FALSE(reader.takeFrame());
}

} // namespace
