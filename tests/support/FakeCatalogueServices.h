#pragma once

#include "model/ModelQueues.h"
#include "platform/MusicLibrary.h"
#include "platform/SerialQueue.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSpotifyAccounts.h"
#include "support/PngBytes.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

// The catalogue services an album and a search talk to, as fake servers on 127.0.0.1: the
// Spotify web interface (which, like the service, answers only requests that carry a token
// its accounts host handed out), the iTunes store, Last.fm and Pandora's autocomplete, with the hosts pointed at them for as long as this
// lives. The user defaults live in a temporary folder and name a library file that does not
// exist, so the iTunes look-ups that merging starts see an empty library whatever the
// machine holds.
//
// The XDG folders are redirected once for the whole test program, not per test: each work
// queue keeps its HTTP disk cache for the run, in the cache folder it first saw.
//
// Make it on the main thread while the model's queues are idle (the host variables are
// process-wide); settle() before it goes lets every queued look-up end first.
class FakeCatalogueServices
{
public:
    FakeCatalogueServices()
    {
        const TemporaryXdgFolders &xdg = programXdgFolders();
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/defaults.plist")));
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey),
                                           xdg.root() + QStringLiteral("/no-library.xml"));
        point(ServiceHost::Spotify, spotify);
        spotifyAccounts.guard(spotify);
        point(ServiceHost::ITunesStore, iTunesStore);
        point(ServiceHost::LastFM, lastFM);
        point(ServiceHost::Pandora, pandora);
    }

    ~FakeCatalogueServices()
    {
        settle();
        UserDefaults::setStandard(nullptr);
    }

    FakeCatalogueServices(const FakeCatalogueServices &) = delete;
    FakeCatalogueServices &operator=(const FakeCatalogueServices &) = delete;

    // Lets the work the model queued run out: the queues an album uses are drained and the
    // blocks they hand to the main thread delivered, a few times over, since each can start
    // the other (a merge queues look-ups, a look-up posts its result).
    static void settle()
    {
        for (int round = 0; round < 4; ++round) {
            ModelQueues::kTrackListPlayKeyQueue().waitUntilIdle();
            ModelQueues::kPlayKeyQueue().waitUntilIdle();
            ModelQueues::kImageDownloadQueue().waitUntilIdle();
            EventWait::drainPosted();
        }
    }

    FakeSpotifyAccounts spotifyAccounts; // outlives the catalogue it guards
    FakeHttpServer spotify;
    FakeHttpServer iTunesStore;
    FakeHttpServer lastFM;
    FakeHttpServer pandora;

private:
    static const TemporaryXdgFolders &programXdgFolders()
    {
        static const TemporaryXdgFolders folders;
        return folders;
    }

    void point(ServiceHost host, const FakeHttpServer &server)
    {
        m_hosts.set(ServiceHosts::environmentVariable(host).toLatin1(), server.baseUrl().toString().toLatin1());
    }

    ScopedEnvironment m_hosts;
};
