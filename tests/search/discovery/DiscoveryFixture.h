#pragma once

#include "model/ModelQueues.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "search/SearchController.h"
#include "search/catalogue/CatalogueReplies.h"
#include "support/AlbumFetchReports.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"
#include "support/FakeNavigation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <gtest/gtest.h>

using SC = SearchController;

// Words for the shuffle's draws, handed out in the order a test scripted them. A draw the
// test did not script is a failure (and gives 0). Any thread.
class ScriptedDraws
{
public:
    void script(const QList<quint32> &words)
    {
        const QMutexLocker lock(&m_mutex);
        m_words += words;
    }
    // Draws that leave a list of `count` as it is: 0, 1, …, count - 1.
    void keepOrder(int count)
    {
        QList<quint32> words;
        for (int i = 0; i < count; ++i)
            words << quint32(i);
        script(words);
    }
    qsizetype remaining() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_words.size();
    }
    RandomDraw::Source source()
    {
        return [this] {
            const QMutexLocker lock(&m_mutex);
            if (m_words.isEmpty()) {
                ADD_FAILURE() << "a draw nobody scripted";
                return quint32(0);
            }
            return m_words.takeFirst();
        };
    }

private:
    mutable QMutex m_mutex;
    QList<quint32> m_words;
};

// Replies of the Spotify web interface as the discovery reads them.
namespace DiscoveryReplies {

inline QJsonObject artist(const QString &name, const QString &id, bool withImage = true)
{
    QJsonObject item{{QStringLiteral("name"), name},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("uri"), QString(QStringLiteral("spotify:artist:") + id)}};
    item.insert(QStringLiteral("images"),
                withImage ? QJsonArray{QJsonObject{{QStringLiteral("url"), QString(QStringLiteral("https://i/") + id)}}}
                          : QJsonArray());
    return item;
}

inline QByteArray artistSearch(const QJsonArray &items)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("artists"), QJsonObject{{QStringLiteral("items"), items}}}})
        .toJson(QJsonDocument::Compact);
}

inline QByteArray related(const QList<SC::RelatedArtist> &artists)
{
    QJsonArray elements;
    for (const SC::RelatedArtist &artist : artists)
        elements.append(QJsonObject{{QStringLiteral("id"), artist.id}, {QStringLiteral("name"), artist.name}});
    return QJsonDocument(QJsonObject{{QStringLiteral("artists"), elements}}).toJson(QJsonDocument::Compact);
}

inline QByteArray albums(const QJsonArray &items)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
}

} // namespace DiscoveryReplies

// The Spotify fake, the view shown, scripted draws (installed only by tests that script
// them), the discovery's usage reports, and a clean slate for the controller's discovery
// state before and after each test.
class DiscoveryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const char *queue : {SC::kCurrentRelatedAlbumDispatchQueue, SC::kFavoriteRelatedAlbumDispatchQueue})
            EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(queue), 20000));
        ModelQueues::kDiscoverImageDownloadQueue().waitUntilIdle();
        services.settle();
        SC &controller = SC::sharedController();
        controller.setRandomSource({});
        controller.setCurrentRelatedAlbums({});
        controller.setFavoriteRelatedAlbums({});
        PlayerController::sharedController().setCurrentTrack(nullptr);
        UserDefaults::standard().removeObject(QLatin1String(SC::kLastPlayedArtistNameKey));
        EventWait::drainPosted();
    }

    void useScriptedDraws() { SC::sharedController().setRandomSource(draws.source()); }

    // The artist search for `name` finds one artist with an image.
    void serveArtist(const QString &name, const QString &id)
    {
        services.spotify.on("GET", QStringLiteral("/v1/search"),
                            {{QStringLiteral("q"), name}, {QStringLiteral("type"), QStringLiteral("artist")}},
                            FakeHttpServer::Reply::json(DiscoveryReplies::artistSearch({DiscoveryReplies::artist(name, id)})));
    }
    void serveRelated(const QString &id, const QList<SC::RelatedArtist> &artists)
    {
        services.spotify.on("GET", QStringLiteral("/v1/artists/") + id + QStringLiteral("/related-artists"),
                            FakeHttpServer::Reply::json(DiscoveryReplies::related(artists)));
    }
    void serveAlbums(const QString &artistID, const QJsonArray &items)
    {
        services.spotify.on("GET", QStringLiteral("/v1/artists/") + artistID + QStringLiteral("/albums"),
                            FakeHttpServer::Reply::json(DiscoveryReplies::albums(items)));
    }
    // `count` related artists "<prefix>1"… of `id`, each with `albumsEach` albums of its own
    // ("<artist> album <n>").
    QList<SC::RelatedArtist> serveRelatedWithAlbums(const QString &id, const QString &prefix, int count, int albumsEach)
    {
        QList<SC::RelatedArtist> artists;
        for (int i = 1; i <= count; ++i) {
            const SC::RelatedArtist artist{prefix + QString::number(i), prefix + QStringLiteral(" name ") + QString::number(i)};
            QJsonArray items;
            for (int n = 1; n <= albumsEach; ++n)
                items.append(CatalogueReplies::album(artist.name + QStringLiteral(" album ") + QString::number(n),
                                                     artist.id + QLatin1Char('a') + QString::number(n)));
            serveAlbums(artist.id, items);
            artists << artist;
        }
        serveRelated(id, artists);
        return artists;
    }

    // The targets of the requests made so far whose path starts with `pathStart`.
    QStringList targets(const QString &pathStart = QStringLiteral("/")) const
    {
        QStringList list;
        for (const FakeHttpServer::Request &request : services.spotify.requests())
            if (request.path.startsWith(pathStart))
                list << QString::fromLatin1(request.target);
        return list;
    }

    static QStringList names(const QList<AlbumPtr> &albums)
    {
        QStringList list;
        for (const AlbumPtr &album : albums)
            list << album->name();
        return list;
    }
    static QStringList artistNames(const QList<AlbumPtr> &albums)
    {
        QStringList list;
        for (const AlbumPtr &album : albums)
            list << album->artistName();
        return list;
    }

    FakeCatalogueServices services;
    FakeNavigation navigation;
    ScriptedDraws draws;
    AlbumFetchReports reports;
};
