#include "platform/MusicFolderCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

namespace {

constexpr char kMagic[8] = {'T', 'R', 'V', 'M', 'F', 'C', '\r', '\n'};
constexpr quint32 kAbsent = 0xFFFFFFFFu;
constexpr quint8 kSongEntry = 1;
constexpr quint8 kOtherEntry = 2;

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

quint64 fnv1a(const char *bytes, qsizetype size)
{
    quint64 hash = 0xcbf29ce484222325ull;
    for (qsizetype i = 0; i < size; ++i) {
        hash ^= quint8(bytes[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

class Writer
{
public:
    QByteArray bytes;

    template <typename T>
    void number(T value)
    {
        const T little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&little), sizeof little);
    }
    void raw(const QByteArray &data)
    {
        number(quint32(data.size()));
        bytes.append(data);
    }
    void text(const QString &value)
    {
        if (value.isNull())
            number(kAbsent);
        else
            raw(value.toUtf8());
    }
};

class Reader
{
public:
    Reader(const char *data, qsizetype size)
        : m_data(data), m_size(size)
    {
    }

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at == m_size; }

    template <typename T>
    T number()
    {
        T value{};
        if (m_size - m_at < qsizetype(sizeof value)) {
            m_failed = true;
            return value;
        }
        std::memcpy(&value, m_data + m_at, sizeof value);
        m_at += sizeof value;
        return qFromLittleEndian(value);
    }
    // The bytes of a text, without copying; null on an absent text (or a failure).
    QByteArrayView bytes(bool *absent = nullptr)
    {
        const quint32 count = number<quint32>();
        if (absent)
            *absent = count == kAbsent;
        if (m_failed || count == kAbsent) {
            if (!absent)
                m_failed = true;
            return {};
        }
        if (quint64(m_size - m_at) < count) {
            m_failed = true;
            return {};
        }
        const QByteArrayView view(m_data + m_at, count);
        m_at += count;
        return view;
    }
    // A text; repeated values (an album's artist, its title, the kind) come one after the
    // other in path order, so the previous text of the same field is kept and shared. Its
    // bytes are a view into the file's data, which outlives the read.
    QString text(QString &previous, QByteArrayView &previousBytes)
    {
        bool absent = false;
        const QByteArrayView view = bytes(&absent);
        if (m_failed || absent)
            return QString();
        if (!previous.isNull() && sameBytes(view, previousBytes))
            return previous;
        previousBytes = view;
        previous = QString::fromUtf8(view);
        if (previous.isNull())
            previous = QLatin1String(""); // an empty text is present, not absent
        return previous;
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
    bool m_failed = false;
};

} // namespace

MusicFolderCache::Status MusicFolderCache::read(const QString &path, const QByteArray &folder, std::vector<Entry> &entries)
{
    entries.clear();
    QFile file(path);
    if (!file.exists())
        return Status::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Status::Damaged;
    const QByteArray data = file.readAll();
    if (data.size() < qsizetype(sizeof kMagic + sizeof(quint64)) || std::memcmp(data.constData(), kMagic, sizeof kMagic) != 0)
        return Status::Damaged;
    const qsizetype bodySize = data.size() - qsizetype(sizeof(quint64));
    quint64 stored = 0;
    std::memcpy(&stored, data.constData() + bodySize, sizeof stored);
    Reader reader(data.constData() + sizeof kMagic, bodySize - qsizetype(sizeof kMagic));
    if (reader.number<quint32>() != kVersion)
        return Status::Foreign;
    if (qFromLittleEndian(stored) != fnv1a(data.constData(), bodySize))
        return Status::Damaged;
    const QByteArrayView cachedFolder = reader.bytes();
    if (reader.failed())
        return Status::Damaged;
    if (!sameBytes(cachedFolder, folder))
        return Status::Foreign;

    const quint32 count = reader.number<quint32>();
    // Every entry takes at least 21 bytes: a count beyond what the file can hold is damage,
    // found before anything is allocated for it.
    if (reader.failed() || quint64(count) * 21 > quint64(bodySize))
        return Status::Damaged;
    entries.reserve(count);
    QString previous[5];
    QByteArrayView previousBytes[5];
    for (quint32 i = 0; i < count; ++i) {
        Entry entry;
        entry.path = reader.bytes().toByteArray();
        entry.size = reader.number<qint64>();
        entry.modifiedNs = reader.number<qint64>();
        const quint8 type = reader.number<quint8>();
        if (reader.failed() || entry.path.isEmpty() || (type != kSongEntry && type != kOtherEntry)
            || (!entries.empty() && !(entries.back().path < entry.path))) {
            entries.clear();
            return Status::Damaged;
        }
        entry.isSong = type == kSongEntry;
        if (entry.isSong) {
            MusicLibraryItem &song = entry.song;
            song.persistentID = reader.number<quint64>();
            song.hasPersistentID = true;
            song.totalTime = reader.number<quint32>();
            song.trackNumber = reader.number<qint32>();
            song.discNumber = reader.number<quint32>();
            song.isCompilation = reader.number<quint8>() == 1;
            song.title = reader.text(previous[0], previousBytes[0]);
            song.artistName = reader.text(previous[1], previousBytes[1]);
            song.albumTitle = reader.text(previous[2], previousBytes[2]);
            song.albumArtist = reader.text(previous[3], previousBytes[3]);
            song.kind = reader.text(previous[4], previousBytes[4]);
        }
        if (reader.failed()) {
            entries.clear();
            return Status::Damaged;
        }
        entries.push_back(std::move(entry));
    }
    if (!reader.atEnd()) {
        entries.clear();
        return Status::Damaged;
    }
    return Status::Read;
}

bool MusicFolderCache::write(const QString &path, const QByteArray &folder, const std::vector<Entry> &entries)
{
    Writer writer;
    writer.bytes.reserve(qsizetype(64 + entries.size() * 160));
    writer.bytes.append(kMagic, sizeof kMagic);
    writer.number(kVersion);
    writer.raw(folder);
    writer.number(quint32(entries.size()));
    for (const Entry &entry : entries) {
        writer.raw(entry.path);
        writer.number(entry.size);
        writer.number(entry.modifiedNs);
        writer.number(entry.isSong ? kSongEntry : kOtherEntry);
        if (!entry.isSong)
            continue;
        const MusicLibraryItem &song = entry.song;
        writer.number(song.persistentID);
        writer.number(song.totalTime);
        writer.number(song.trackNumber);
        writer.number(song.discNumber);
        writer.number(quint8(song.isCompilation ? 1 : 0));
        writer.text(song.title);
        writer.text(song.artistName);
        writer.text(song.albumTitle);
        writer.text(song.albumArtist);
        writer.text(song.kind);
    }
    writer.number(fnv1a(writer.bytes.constData(), writer.bytes.size()));

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(writer.bytes) != writer.bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
