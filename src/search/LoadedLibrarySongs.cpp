#include "search/LoadedLibrarySongs.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QObject>
#include <map>
#include <vector>

namespace {

// The ids of the list's texts that equal `text` ignoring case (as the local player has
// always compared them: QString's case-insensitive comparison): each distinct text is
// compared once, and then the songs by id.
std::vector<bool> matchingTexts(const LibraryTextTable &texts, const QString &text)
{
    std::vector<bool> matches(size_t(texts.size()), false);
    for (qsizetype id = 0; id < texts.size(); ++id)
        matches[size_t(id)] = texts.view(LibraryTextTable::Id(id)).compare(text, Qt::CaseInsensitive) == 0;
    return matches;
}

bool matches(const std::vector<bool> &texts, LibraryTextTable::Id id, const QString &text)
{
    // A song without the text has it empty.
    return id == LibraryTextTable::kNull ? text.isEmpty() : texts[id];
}

QList<MusicLibraryItem> songsMatching(const LibrarySongList &list, const QString *trackName, const QString &albumName,
                                      const QString &artistName)
{
    const std::vector<bool> albums = matchingTexts(list.texts(), albumName);
    const std::vector<bool> artists = matchingTexts(list.texts(), artistName);
    QList<MusicLibraryItem> songs;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!matches(albums, list.albumId(i), albumName) || !matches(artists, list.artistId(i), artistName))
            continue;
        if (trackName && list.titleView(i).compare(*trackName, Qt::CaseInsensitive) != 0)
            continue;
        songs.append(list.song(i));
    }
    return songs;
}

} // namespace

struct LoadedLibrarySongs::Answers {
    struct Waiting {
        SongsAnswer answer;
        // Drops the answer when the look-up's context goes first.
        QMetaObject::Connection contextGone;
    };
    std::map<quint64, Waiting> waiting;
    quint64 lastLookUp = 0;

    void give(quint64 number, const QList<MusicLibraryItem> &songs)
    {
        const auto found = waiting.find(number);
        if (found == waiting.end())
            return; // its context has gone
        // Taken out first: the answer may ask again, or destroy its context.
        const Waiting answered = std::move(found->second);
        waiting.erase(found);
        QObject::disconnect(answered.contextGone);
        answered.answer(songs);
    }
};

LoadedLibrarySongs::LoadedLibrarySongs(const LibrarySongListCache &songs)
    : m_songs(songs)
    , m_answers(std::make_shared<Answers>())
{
}

LoadedLibrarySongs::~LoadedLibrarySongs()
{
    for (const auto &entry : m_answers->waiting)
        QObject::disconnect(entry.second.contextGone);
}

std::optional<QString> LoadedLibrarySongs::persistentIDOfFile(const QString &address) const
{
    const std::shared_ptr<const LibrarySongList> list = m_songs.loadedSongList();
    if (!list)
        return std::nullopt;
    const std::optional<qsizetype> song = list->songOfFile(address);
    if (!song)
        return std::nullopt;
    return MusicLibraryItem::formatPersistentID(list->persistentID(*song));
}

void LoadedLibrarySongs::albumSongs(const QString &albumName, const QString &artistName, QObject *context,
                                    SongsAnswer answer) const
{
    lookUp(std::nullopt, albumName, artistName, context, std::move(answer));
}

void LoadedLibrarySongs::trackSongs(const QString &trackName, const QString &albumName, const QString &artistName,
                                    QObject *context, SongsAnswer answer) const
{
    lookUp(trackName, albumName, artistName, context, std::move(answer));
}

void LoadedLibrarySongs::lookUp(const std::optional<QString> &trackName, const QString &albumName,
                                const QString &artistName, QObject *context, SongsAnswer answer) const
{
    const quint64 number = ++m_answers->lastLookUp;
    const std::weak_ptr<Answers> answers = m_answers;
    Answers::Waiting &waiting = m_answers->waiting[number];
    waiting.answer = std::move(answer);
    if (context) {
        waiting.contextGone = QObject::connect(context, &QObject::destroyed, [answers, number] {
            if (const std::shared_ptr<Answers> live = answers.lock())
                live->waiting.erase(number);
        });
    }
    // Only texts, the list handle and the number cross to the queue and back.
    SerialQueue::named(QLatin1String(kLookUpQueueName))
        .async([songs = m_songs, answers, number, trackName, albumName, artistName] {
            // Waits here while the library is read (50 s and more for a large folder read
            // for the first time), never on the main thread.
            const std::shared_ptr<const LibrarySongList> list = songs.songList();
            QList<MusicLibraryItem> found =
                songsMatching(*list, trackName ? &*trackName : nullptr, albumName, artistName);
            MainThread::post([answers, number, found = std::move(found)] {
                if (const std::shared_ptr<Answers> live = answers.lock())
                    live->give(number, found);
            });
        });
}
