#include "search/LoadedLibrarySongs.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "search/LibraryAlbumSongs.h"
#include "search/LibrarySearchStage.h"

#include <QObject>
#include <map>
#include <vector>

namespace {

QList<MusicLibraryItem> items(const LibrarySongList &list, const std::vector<qsizetype> &songs)
{
    QList<MusicLibraryItem> found;
    found.reserve(qsizetype(songs.size()));
    for (const qsizetype song : songs)
        found.append(list.song(song));
    return found;
}

// The song to play for a track (LoadedLibrary::trackSongs). A key is taken only for a song
// that also has the track's texts: a linked computer's tracks carry its own songs' ids.
std::optional<qsizetype> songOfTrack(const LibrarySongList &list, const LoadedLibrary::TrackQuery &track)
{
    const std::vector<qsizetype> matches = list.trackMatches(track.name, track.artistName, track.albumName);
    if (matches.empty())
        return std::nullopt;
    if (track.playKey) {
        for (const qsizetype song : matches) {
            if (MusicLibraryItem::formatPersistentID(list.persistentID(song)).compare(*track.playKey, Qt::CaseInsensitive) == 0)
                return song;
        }
    }
    // A title on two discs of one album (an "Intro" on each) is told apart by the disc.
    for (const qsizetype song : matches) {
        if (LibrarySearchStage::discNumber(list.discNumber(song)) == track.discNumber)
            return song;
    }
    return matches.front();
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

void LoadedLibrarySongs::albumSongs(const AlbumQuery &album, QObject *context, SongsAnswer answer) const
{
    lookUp(
        [album](const LibrarySongList &list) {
            return items(list, LibraryAlbumSongs(list, album.name, album.artistName, album.discNumber).songs());
        },
        context, std::move(answer));
}

void LoadedLibrarySongs::trackSongs(const TrackQuery &track, QObject *context, SongsAnswer answer) const
{
    lookUp(
        [track](const LibrarySongList &list) {
            const std::optional<qsizetype> song = songOfTrack(list, track);
            return song ? items(list, {*song}) : QList<MusicLibraryItem>();
        },
        context, std::move(answer));
}

void LoadedLibrarySongs::lookUp(Finder find, QObject *context, SongsAnswer answer) const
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
        .async([songs = m_songs, answers, number, find = std::move(find)] {
            // Waits here while the library is read (50 s and more for a large folder read
            // for the first time), never on the main thread.
            const std::shared_ptr<const LibrarySongList> list = songs.songList();
            QList<MusicLibraryItem> found = find(*list);
            MainThread::post([answers, number, found = std::move(found)] {
                if (const std::shared_ptr<Answers> live = answers.lock())
                    live->give(number, found);
            });
        });
}
