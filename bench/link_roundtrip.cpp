// The link's command latency: RemotePlayer::playpause() on a linked client, over loopback TCP,
// to the server's call into its playback controller (a recording stand-in), in one process.
// The second run sends album art (300 KiB each round) to another linked client meanwhile.
// Counters: p50_ms, p99_ms, max_ms of the rounds.

#include "BenchmarkMain.h"

#include "platform/UserDefaults.h"
#include "remote/LinkPeerApproval.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"
#include "remote/SocketServer.h"
#include "support/FakeBonjourRegistry.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/TemporaryXdgFolders.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

bool waitFor(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct Link {
    TemporaryXdgFolders xdg;
    FakeBonjourRegistry registry;
    RecordingRemoteActionTargets targets;
    SocketServer server{registry};
    QTcpSocket artReader;
    RemotePlayer player;

    Link()
    {
        UserDefaults::standard().setString(QStringLiteral("Host Name"), QStringLiteral("Bench"));
        LinkPeerApproval::remember(QStringLiteral("Bench"), QStringLiteral("127.0.0.1"));
        server.start();
        // The art reader: a plain socket that identifies itself.
        artReader.connectToHost(QHostAddress::LocalHost, server.port());
        artReader.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        waitFor([&] { return server.connectedSockets().size() == 1; });
        artReader.write(SocketConnection::messageBytes(
            QStringLiteral("requestBroadcast"),
            QVariantMap{{"Iam", "trovinelk"}, {"ClientAddress", "127.0.0.1"}, {"ClientName", "Bench"}}));
        waitFor([&] { return server.connectedSockets().first().isApproved(); });
        QObject::connect(&artReader, &QIODevice::readyRead, [this] { artReader.readAll(); });
        // The controlling Mac: the link controller's own client, linked to the service
        // directly (its name is the server's own here).
        SocketController &controller = SocketController::sharedController();
        controller.setBonjour(&registry);
        controller.socketClient().connectToHost(
            {QStringLiteral("Bench"), QLatin1String(SocketConnection::kServiceType), BonjourService::kLocalDomain});
        waitFor([&] { return controller.connectedToHost() && server.connectedSockets().size() == 2; });
        waitFor([&] { return server.connectedSockets().last().isApproved(); });
    }
};

void round(benchmark::State &state, bool withArt)
{
    static Link link;
    const LinkClient artClient = link.server.connectedSockets().first();
    const QByteArray art(300 * 1024, 'a');
    std::vector<double> ms;
    for (auto _ : state) {
        if (withArt)
            link.server.broadcastMessage(QStringLiteral("albumArtChanged"), QVariantMap{{"imageData", art}}, artClient);
        link.targets.clear();
        const auto start = std::chrono::steady_clock::now();
        link.player.playpause();
        if (!waitFor([&] { return !link.targets.calls().empty(); })) {
            state.SkipWithError("the command never arrived");
            return;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = at(1.0);
}

void BM_PlayPauseRoundTrip(benchmark::State &state)
{
    round(state, false);
}

void BM_PlayPauseRoundTripWhileArtGoesToAnotherClient(benchmark::State &state)
{
    round(state, true);
}

BENCHMARK(BM_PlayPauseRoundTrip)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayPauseRoundTripWhileArtGoesToAnotherClient)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
