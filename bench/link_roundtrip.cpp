// The link's command latency: RemotePlayer::playpause() on a linked client, over loopback TCP,
// to the server's call into its playback controller (a recording stand-in), in one process.
// The second run sends album art (300 KiB each round) to another linked client meanwhile.
// Counters: p50_ms, p99_ms, max_ms of the rounds.
//
// The full state with large art: a serving playback controller holds a 1024 px picture that
// hardly compresses (about 4 MB as TIFF); one linked client, on a thread of its own, asks for
// the whole state 200 times at once and reads what comes; meanwhile another client's
// "setVolume" goes to the server and back, again and again. Counters: answer_cpu_ms (the main
// thread's CPU time per answer), burst_s (until the 200 were answered), p50_ms, p99_ms,
// max_ms of the other client's round trips.

#include "BenchmarkMain.h"

#include "model/MessageEncoding.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/LinkFrameReader.h"
#include "remote/LinkPeerApproval.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"
#include "remote/SocketServer.h"
#include "support/FakeBonjourRegistry.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/TemporaryXdgFolders.h"

#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// ---- The full state with large art --------------------------------------------------------

// A playback controller of the bench's own, with no players: what it sends is its state.
class ServingController : public PlayerController
{
public:
    ServingController() = default;
};

// Hands the dispatcher's calls to the serving controller, as the program's targets do.
class ServingTargets : public RecordingRemoteActionTargets
{
public:
    explicit ServingTargets(PlayerController &controller)
        : m_controller(controller)
    {
    }
    void broadcastAllStates(const LinkClient &client) override
    {
        ++answers;
        m_controller.broadcastAllStates(client);
    }
    void remoteVolumeChanged(const QVariantMap &payload, bool fromServer) override
    {
        m_controller.remoteVolumeChanged(payload, fromServer);
    }
    int answers = 0;

private:
    PlayerController &m_controller;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QByteArray request(const QString &name)
{
    return SocketConnection::messageBytes(
        QStringLiteral("requestBroadcast"),
        QVariantMap{{"Iam", "trovinelk"}, {"ClientAddress", "127.0.0.1"}, {"ClientName", name}});
}

// The asking client: a plain socket of its own thread that reads and drops what comes.
class BurstClient
{
public:
    explicit BurstClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        m_reader = std::thread([this] {
            char buffer[1 << 16];
            while (::recv(m_fd, buffer, sizeof buffer, 0) > 0)
                m_received += 1;
        });
    }
    ~BurstClient()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_reader.join();
        ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    void send(const QByteArray &bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }

private:
    int m_fd = -1;
    bool m_ok = false;
    std::atomic<long> m_received{0};
    std::thread m_reader;
};

struct Serving {
    TemporaryXdgFolders xdg;
    FakeBonjourRegistry registry;
    ServingController controller;
    ServingTargets targets{controller};
    std::unique_ptr<BurstClient> burst;
    QTcpSocket other;
    LinkFrameReader otherFrames;
    int otherVolume = -1;
    int otherArts = 0;

    Serving()
    {
        UserDefaults::standard().setString(QStringLiteral("Host Name"), QStringLiteral("Bench"));
        LinkPeerApproval::remember(QStringLiteral("Burst"), QStringLiteral("127.0.0.1"));
        LinkPeerApproval::remember(QStringLiteral("Other"), QStringLiteral("127.0.0.1"));
        SocketController &link = SocketController::sharedController();
        link.setBonjour(&registry);
        link.setServerNameObserver(&controller);
        link.startServer();
        waitFor([&] { return link.server() && link.server()->port() != 0; });
        SocketServer &server = *link.server();
        // The asking client first: the answer goes to the first client at its address.
        burst = std::make_unique<BurstClient>(server.port());
        waitFor([&] { return server.connectedSockets().size() == 1; });
        burst->send(request(QStringLiteral("Burst")));
        waitFor([&] { return server.connectedSockets().first().isApproved(); });
        other.connectToHost(QHostAddress::LocalHost, server.port());
        other.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        waitFor([&] { return server.connectedSockets().size() == 2; });
        other.write(request(QStringLiteral("Other")));
        waitFor([&] { return server.connectedSockets().last().isApproved(); });
        QObject::connect(&other, &QIODevice::readyRead, [this] { readOther(); });

        // A picture that hardly compresses.
        QImage art(1024, 1024, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < art.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(art.scanLine(y));
            for (int x = 0; x < art.width(); ++x)
                line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
        controller.setCurrentAlbumArt(art);
    }

    void readOther()
    {
        if (!otherFrames.append(other.readAll()))
            return;
        while (std::optional<QByteArray> frame = otherFrames.takeFrame()) {
            const MessageEncoding::DecodedMessage decoded = MessageEncoding::decodeMessage(*frame);
            const QVariantMap message = decoded.message;
            if (message.value("action").toString() == QLatin1String("setVolume"))
                otherVolume = message.value("payload").toMap().value("volume").toInt();
            if (message.value("action").toString() == QLatin1String("albumArtChanged"))
                ++otherArts;
        }
    }

    // The other client's "setVolume" to the server and back, in milliseconds; < 0 when it
    // did not come back.
    double volumeRoundTrip(int volume)
    {
        const auto start = std::chrono::steady_clock::now();
        other.write(SocketConnection::messageBytes(QStringLiteral("setVolume"), QVariantMap{{"volume", volume}}));
        if (!waitFor([&] { return otherVolume == volume; }))
            return -1;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_FullStatesWithLargeArtWhileAnotherClientSetsTheVolume(benchmark::State &state)
{
    static Serving serving;
    // Not counted: the picture encoded once (its change went to every client) and a first answer.
    if (!waitFor([&] { return serving.otherArts > 0; })) {
        state.SkipWithError("the art never came");
        return;
    }
    serving.targets.answers = 0;
    serving.burst->send(request(QStringLiteral("Burst")));
    waitFor([&] { return serving.targets.answers == 1; });
    QCoreApplication::processEvents();
    constexpr int kRequests = 200;
    QByteArray requests;
    for (int i = 0; i < kRequests; ++i)
        requests += request(QStringLiteral("Burst"));
    std::vector<double> ms;
    double cpuMs = 0;
    double burstS = 0;
    int answered = 0;
    int volume = 0;
    for (auto _ : state) {
        serving.targets.answers = 0;
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        serving.burst->send(requests);
        while (serving.targets.answers < kRequests) {
            volume = volume == 10 ? 11 : 10;
            const double trip = serving.volumeRoundTrip(volume);
            if (trip < 0) {
                state.SkipWithError("the volume never came back");
                return;
            }
            ms.push_back(trip);
        }
        // The last answers' blocks run.
        QCoreApplication::processEvents();
        cpuMs += threadCpuMs() - cpuStart;
        burstS += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        answered += kRequests;
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    state.counters["answer_cpu_ms"] = answered ? cpuMs / answered : 0;
    state.counters["burst_s"] = burstS / double(std::max<int64_t>(1, state.iterations()));
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = at(1.0);
    state.counters["round_trips"] = double(ms.size());
}

BENCHMARK(BM_FullStatesWithLargeArtWhileAnotherClientSetsTheVolume)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayPauseRoundTrip)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayPauseRoundTripWhileArtGoesToAnotherClient)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
