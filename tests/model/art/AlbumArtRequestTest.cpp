#include "model/Album.h"
#include "model/ModelQueues.h"
#include "platform/SerialQueue.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"

#include <QSemaphore>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A chain makes three requests one after the other: on a loaded machine that can take seconds.
constexpr int kChainTimeoutMs = 30000;

FakeHttpServer::Reply cacheable(const QByteArray &body)
{
    FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(body);
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=3600")));
    return reply;
}

class AlbumArtRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every step finds nothing, so a chain makes all three requests.
        services.iTunesStore.on("GET", QStringLiteral("/search"), cacheable("{\"results\": []}"));
        services.spotify.on("GET", QStringLiteral("/v1/albums/req"), cacheable("{\"images\": []}"));
        services.lastFM.on("GET", QStringLiteral("/2.0/"), cacheable("{\"album\": {\"image\": []}}"));
    }

    static AlbumPtr album()
    {
        return Album::SpotifyAlbum(QStringLiteral("id"), QStringLiteral("spotify:album:req"),
                                   QStringLiteral("Requested"), QStringLiteral("Someone"));
    }

    static void runChain(const AlbumPtr &album)
    {
        album->fetchiTunesAlbumArt();
        ASSERT_TRUE(EventWait::until([&] { return !album->fetchingImage(); }, kChainTimeoutMs));
        FakeCatalogueServices::settle();
    }

    std::vector<qsizetype> counts() const
    {
        return {services.iTunesStore.requests("GET", QStringLiteral("/search")).size(),
                services.spotify.requests("GET", QStringLiteral("/v1/albums/req")).size(),
                services.lastFM.requests("GET", QStringLiteral("/2.0/")).size()};
    }

    FakeCatalogueServices services;
};

// Art look-ups always go to the service: a reply the HTTP cache would happily reuse (fresh for
// an hour) must not answer the next album's look-up, or an album would never see art that a
// service gained in the meantime.
TEST_F(AlbumArtRequestTest, EveryStepAsksTheServiceAgainDespiteACacheableReply)
{
    for (qsizetype round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // A new album object each time, as a later search makes one.
        const AlbumPtr subject = album();
        runChain(subject);
        EXPECT_FALSE(subject->imageURL().has_value());
        EXPECT_EQ(counts(), (std::vector<qsizetype>{round, round, round}));
    }
}

// Each step takes its turn on the image download queue, behind the downloads queued there
// before it.
TEST_F(AlbumArtRequestTest, EachStepWaitsForTheImageDownloadQueue)
{
    struct Step {
        const char *name;
        void (Album::*start)();
        std::vector<qsizetype> requests; // of the chain started at this step
    };
    const Step steps[] = {
        {"iTunes store", &Album::fetchiTunesAlbumArt, {1, 1, 1}},
        {"Spotify", &Album::fetchSpotifyAlbumArt, {0, 1, 1}},
        {"Last.fm", &Album::getLastFMAlbumArt, {0, 0, 1}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        services.iTunesStore.clearRequests();
        services.spotify.clearRequests();
        services.lastFM.clearRequests();
        const auto gate = std::make_shared<QSemaphore>();
        ModelQueues::kImageDownloadQueue().async([gate] { gate->acquire(); });
        const AlbumPtr subject = album();
        (subject.get()->*step.start)();
        // Nothing is asked while the queue is held.
        EXPECT_FALSE(EventWait::until([&] { return counts() != std::vector<qsizetype>{0, 0, 0}; }, 300));
        gate->release();
        ASSERT_TRUE(EventWait::until([&] { return !subject->fetchingImage(); }, kChainTimeoutMs));
        FakeCatalogueServices::settle();
        EXPECT_EQ(counts(), step.requests);
    }
}

} // namespace
