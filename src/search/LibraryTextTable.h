#pragma once

#include <QHash>
#include <QString>
#include <vector>

// The distinct texts of a song list that repeat from song to song (artist names, album
// artists, album titles, kinds), each kept once and named by a small id. Songs hold ids;
// everything the search works out about a text (its folded form, whether it holds a term) is
// worked out once per id instead of once per song.
//
// Built on one thread (intern), then only read, from any thread.
class LibraryTextTable
{
public:
    using Id = quint32;
    // The id of an absent text (a null QString): no text at all, which is not the empty one.
    static constexpr Id kNull = 0xFFFFFFFFu;

    // The id of `text`, adding it when it is new. Equal texts get one id; a null text gets
    // kNull. Texts the library reader already shares (one QString for every song of an
    // artist) are found by their storage first, without hashing their characters.
    Id intern(const QString &text);
    // Drops what only interning needs.
    void finishInterning();

    qsizetype size() const { return qsizetype(m_texts.size()); }
    // The text of `id`; a null QString for kNull.
    const QString &text(Id id) const { return id == kNull ? nullText() : m_texts[id]; }

private:
    static const QString &nullText();

    std::vector<QString> m_texts;
    QHash<QString, Id> m_ids;
    QHash<const void *, Id> m_idsByStorage;
};
