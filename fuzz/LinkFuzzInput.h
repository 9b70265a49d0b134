#pragma once

#include <QByteArray>
#include <QList>

// The fuzz target's input: the first byte says how many piece sizes follow (its value modulo
// 8; none means the whole stream in one piece), each of those bytes is a piece size less one,
// used in turn over and over, and the rest is the byte stream of one link connection.
struct LinkFuzzInput {
    QList<qsizetype> pieces;
    QByteArray stream;

    static bool parse(const char *data, qsizetype size, LinkFuzzInput *input)
    {
        if (size < 1)
            return false;
        const int count = static_cast<unsigned char>(data[0]) % 8;
        if (size < 1 + count)
            return false;
        input->pieces.clear();
        for (int i = 0; i < count; ++i)
            input->pieces.append(qsizetype(static_cast<unsigned char>(data[1 + i])) + 1);
        input->stream = QByteArray(data + 1 + count, size - 1 - count);
        return true;
    }

    // The input for `stream` cut into `pieces`.
    static QByteArray make(const QList<qsizetype> &pieces, const QByteArray &stream)
    {
        QByteArray data(1, char(pieces.size()));
        for (const qsizetype piece : pieces)
            data.append(char(piece - 1));
        return data + stream;
    }
};
