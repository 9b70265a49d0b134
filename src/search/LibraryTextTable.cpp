#include "search/LibraryTextTable.h"

#include <limits>

LibraryTextTable::Id LibraryTextTable::intern(const QString &text)
{
    if (text.isNull())
        return kNull;
    // Shared storage first: the reader hands out one QString per distinct artist or album.
    // Empty texts have no storage of their own (a null and an empty text share static data).
    const void *storage = text.constData();
    const bool shared = !text.isEmpty() && text.data_ptr()->isShared();
    if (shared) {
        const auto known = m_idsByStorage.constFind(storage);
        // The same storage with another length would be a shortened copy: not this text.
        if (known != m_idsByStorage.constEnd() && view(known.value()).size() == text.size())
            return known.value();
    }
    const auto found = m_ids.constFind(text);
    if (found != m_ids.constEnd()) {
        // Not known by this storage: nothing here holds it, and once the reader lets the text
        // go its address may be given to another text (an artist's name read again as an
        // album artist, let go when the reader moves on to the next album).
        return found.value();
    }
    if (m_pool.size() + size_t(text.size()) > std::numeric_limits<quint32>::max())
        qFatal("library text table too large");
    const Id id = Id(size());
    m_pool.append(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    m_starts.push_back(quint32(m_pool.size()));
    // The key keeps the storage alive while interning goes on, so its address cannot be
    // reused for another text meanwhile.
    m_ids.insert(text, id);
    if (shared)
        m_idsByStorage.insert(storage, id);
    return id;
}

void LibraryTextTable::finishInterning()
{
    m_ids = {};
    m_idsByStorage = {};
    m_pool.shrink_to_fit();
    m_starts.shrink_to_fit();
}

QString LibraryTextTable::text(Id id) const
{
    if (id == kNull)
        return QString();
    const QStringView text = view(id);
    // An empty text stays an (empty, not null) text.
    return text.isEmpty() ? QString(QLatin1String("")) : text.toString();
}

QStringView LibraryTextTable::view(Id id) const
{
    if (id == kNull)
        return {};
    return QStringView(m_pool.data() + m_starts[id], qsizetype(m_starts[id + 1] - m_starts[id]));
}
