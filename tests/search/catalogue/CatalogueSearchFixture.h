/*
 * Sets up the shared search controller for a test and puts it back afterwards. Setup points usage
 * reports at a local server, switches the four services off and installs a loader that builds the
 * library from the fixture's own song list. A test then fills that list, enables services, scripts
 * the fakes and searches, reading results from the controller and timing reports from the recorded
 * list. Because the controller and the defaults outlive a test, teardown has to end running work
 * before the fixture's members go.
 */
#pragma once

#include "model/SettingsKeys.h"
#include "model/SpotifyWebAPI.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySongList.h"
#include "search/SearchController.h"
#include "services/reporting/DataReporter.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"
#include "support/LibrarySong.h"
#include "support/NotificationRecorder.h"
#include "support/ScopedEnvironment.h"

#include <QObject>
#include <gtest/gtest.h>

// Searches through the controller over a small library in memory and the fake catalogues,
// with the timing reports recorded.
class CatalogueSearch : public ::testing::Test
{
protected:
    using SC = SearchController;

    void SetUp() override
    {
        // The host is redirected before data collection is switched on below, so no report can
        // leave for another address.
        m_usageHost.set(ServiceHosts::environmentVariable(ServiceHost::Usage).toLatin1(),
                        m_usage.baseUrl().toString().toLatin1());
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), true);
        // The defaults file outlives the fixture: each test enables its services.
        for (const char *key : {SettingsKeys::kEnableITunesKey, SettingsKeys::kEnableSpotifyKey,
                                SettingsKeys::kEnableRdioKey, SettingsKeys::kEnablePandoraKey})
            enable(key, false);
        // The lambda reads m_library when the loader runs, not here, so songs added after this
        // setup still count. It holds a pointer to the fixture, which is why teardown replaces it.
        SC::sharedController().setLibraryLoader([this] {
            QList<MusicLibraryItem> items;
            for (const LibrarySong &song : m_library)
                items.append(song.item());
            return std::make_shared<const LibrarySongList>(items, [](const MusicLibraryItem &) { return QImage(); });
        });
        // With m_context as receiver, the lambda runs in that object's thread and the connection
        // ends with it. Being the last member, it is destroyed before m_reports.
        QObject::connect(&DataReporter::sharedReporter(), &DataReporter::eventReady, &m_context,
                         [this](const QString &event, const QVariantMap &data) {
                             if (event == QLatin1String("search_time"))
                                 m_reports << data;
                         });
    }

    void TearDown() override
    {
        // The order matters: cancel first, wait for the queue, then deliver what the finished work
        // posted to this thread. The loader is dropped last, once the search operations that could
        // call it are over.
        SC::sharedController().cancelSearch();
        SC::sharedController().searchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        FakeCatalogueServices::settle();
        SC::sharedController().setLibraryLoader({});
        // Puts back the default for tests that changed the timeout; the interval is in seconds,
        // the setter takes milliseconds.
        SpotifyWebAPI::setLookUpTimeoutMs(int(kSearchTimeoutInterval * 1000));
    }

    static void enable(const char *key, bool on = true) { UserDefaults::standard().setBool(QLatin1String(key), on); }

    static QStringList searchNotifications()
    {
        return {QLatin1String(SC::kSearchActionNotification), QLatin1String(SC::kClearResultsNotification),
                QLatin1String(SC::kFinishedNotification)};
    }

    // Searches for `term` and waits for the results.
    void searchAndWait(const QString &term)
    {
        // The recorder exists before the search starts, so a quick finish isn't missed.
        NotificationRecorder recorder({QLatin1String(SC::kFinishedNotification)});
        SC::sharedController().searchForTerm(term);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification), 1, 10000));
    }

    // The catalogue searches the Spotify fake received (not the items' own look-ups).
    QList<FakeHttpServer::Request> spotifySearches() const
    {
        QList<FakeHttpServer::Request> searches;
        for (const FakeHttpServer::Request &request : m_services.spotify.requests("GET", QStringLiteral("/v1/search"))) {
            if (request.queryItemValue(QStringLiteral("type")) == QLatin1String("album,artist,track"))
                searches << request;
        }
        return searches;
    }

    FakeCatalogueServices m_services;
    // The usage reports the searches send land here, never on the real collector.
    FakeHttpServer m_usage;
    ScopedEnvironment m_usageHost;
    QList<LibrarySong> m_library;
    QList<QVariantMap> m_reports;
    QObject m_context;
};
