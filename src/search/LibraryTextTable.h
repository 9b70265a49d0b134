#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <string>
#include <vector>

// The distinct texts of a song list that repeat from song to song (artist names, album
// artists, album titles, kinds), each kept once and named by a small id. Songs hold ids;
// everything the search works out about a text (its folded form, whether it holds a term) is
// worked out once per id instead of once per song.
//
// The texts sit one after the other in a single buffer, not in a string each: a song list
// lives for the whole run, and thousands of small strings made while the library reader's
// data is still around would keep its memory pinned after it is freed.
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
    // artist) are found by their storage first, without hashing their characters: the
    // storage a text was first interned in, which the table holds until finishInterning().
    Id intern(const QString &text);
    // Drops what only interning needs.
    void finishInterning();

    qsizetype size() const { return qsizetype(m_starts.size()) - 1; }
    // The text of `id`, as a new string; a null QString for kNull.
    QString text(Id id) const;
    // The text of `id` where it is kept; empty for kNull.
    QStringView view(Id id) const;

private:
    std::u16string m_pool;
    std::vector<quint32> m_starts{0}; // one per text, then the pool's size
    QHash<QString, Id> m_ids;
    QHash<const void *, Id> m_idsByStorage;
};
