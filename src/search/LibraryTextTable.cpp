#include "search/LibraryTextTable.h"

LibraryTextTable::Id LibraryTextTable::intern(const QString &text)
{
    if (text.isNull())
        return kNull;
    // Shared storage first: the reader hands out one QString per distinct artist or album.
    const void *storage = text.constData();
    const bool shared = text.data_ptr()->isShared();
    if (shared) {
        const auto known = m_idsByStorage.constFind(storage);
        // The same storage with another length would be a shortened copy: not this text.
        if (known != m_idsByStorage.constEnd() && m_texts[known.value()].size() == text.size())
            return known.value();
    }
    Id id;
    const auto found = m_ids.constFind(text);
    if (found != m_ids.constEnd()) {
        id = found.value();
    } else {
        id = Id(m_texts.size());
        m_texts.push_back(text);
        m_ids.insert(text, id);
    }
    // Storage seen once more is worth remembering; the table's own copy keeps it alive, so
    // the address cannot be reused for another text while interning goes on.
    if (shared && m_texts[id].constData() == storage)
        m_idsByStorage.insert(storage, id);
    return id;
}

void LibraryTextTable::finishInterning()
{
    m_ids = {};
    m_idsByStorage = {};
    m_texts.shrink_to_fit();
}

const QString &LibraryTextTable::nullText()
{
    static const QString null;
    return null;
}
