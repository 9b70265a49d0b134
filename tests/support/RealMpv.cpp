/*
 * Runs a real mpv on a private session bus so that tests can query it. The bus is made once for
 * the program and its address put into the environment, so that Qt's own session bus connection
 * and the mpv processes meet on it. The fixture checks this before a test, points the user
 * defaults at mpv's bus name and starts a Process when the test asks for one. A Process is
 * questioned over its own IPC socket and stopped by its destructor.
 */
#include "support/RealMpv.h"

#include "platform/UserDefaults.h"
#include "players/PlayerApplications.h"
#include "support/PrivateSessionBus.h"
#include "support/SyntheticAudioFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

namespace RealMpv {

QString serviceName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.mpv");
}

QString executable()
{
    return QStandardPaths::findExecutable(QStringLiteral("mpv"));
}

// Asks dpkg for the package's files and takes the first that ends in /mpris.so, so no library
// folder is fixed here. The path is empty when dpkg is missing, fails or takes longer than 5 s,
// and the fixture then skips the test.
QString mprisPluginPath()
{
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("mpv-mpris")});
    if (!dpkg.waitForFinished(kStopTimeoutMs) || dpkg.exitCode() != 0)
        return {};
    const QStringList files = QString::fromUtf8(dpkg.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &file : files) {
        // dpkg lists what the package recorded, not what is on the disk, hence the check that the
        // file exists.
        if (file.endsWith(QLatin1String("/mpris.so")) && QFile::exists(file))
            return file;
    }
    return {};
}

// Built from the inside out, because a chunk is appended with its finished content: the tags go
// into info, info and the samples into body, and body into the RIFF chunk.
QByteArray silentWave(int seconds, const QString &title, const QString &artist, const QString &album)
{
    const QByteArray format = SyntheticAudioFiles::pcmFormatChunk();
    QByteArray info("INFO");
    SyntheticAudioFiles::appendRiffChunk(info, "INAM", title.toUtf8() + '\0');
    SyntheticAudioFiles::appendRiffChunk(info, "IART", artist.toUtf8() + '\0');
    SyntheticAudioFiles::appendRiffChunk(info, "IPRD", album.toUtf8() + '\0');
    QByteArray body("WAVE");
    SyntheticAudioFiles::appendRiffChunk(body, "fmt ", format);
    SyntheticAudioFiles::appendRiffChunk(body, "LIST", info);
    // Silence in unsigned 8-bit samples is the midpoint 0x80, not 0. With 8000 one-byte samples a
    // second, 2 seconds give 16000 bytes.
    SyntheticAudioFiles::appendRiffChunk(body, "data", QByteArray(seconds * 8000, char(0x80)));
    QByteArray file;
    SyntheticAudioFiles::appendRiffChunk(file, "RIFF", body);
    return file;
}

PrivateSessionBus *programBus()
{
    static PrivateSessionBus *bus = nullptr;
    // A bus that failed to start is kept as well, so later calls return null again instead of
    // retrying.
    if (bus)
        return bus->isRunning() ? bus : nullptr;
    bus = new PrivateSessionBus;
    // Must come before the first use of QDBusConnection::sessionBus(), which takes the address
    // when it connects.
    if (bus->isRunning())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    qAddPostRoutine([] {
        delete bus;
        bus = nullptr;
    });
    return bus->isRunning() ? bus : nullptr;
}

Process::Process(const QProcessEnvironment &bus, const QString &executable, const QString &plugin)
    : m_executable(executable)
    , m_plugin(plugin)
{
    m_process.setProcessEnvironment(bus);
    // Puts mpv's error stream into what output() reads.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

// Stops mpv in the body, before the members are destroyed, so that the folder holding its socket
// is removed after the process. This can take up to 10 s: 5 s after terminate() and 5 s more after
// kill().
Process::~Process()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

// True means only that the process runs: the socket and the bus name may appear later, so a test
// has to wait for them.
bool Process::start(const QStringList &files, const QStringList &options)
{
    // --no-config would leave out the system scripts folder the plugin is installed in; the
    // plugin is named here instead, and nothing else is loaded.
    QStringList arguments{QStringLiteral("--no-config"), QStringLiteral("--load-scripts=no"),
                          QStringLiteral("--idle=yes"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
                          QStringLiteral("--input-terminal=no"), QStringLiteral("--msg-level=all=warn"),
                          QStringLiteral("--script=") + m_plugin,
                          QStringLiteral("--input-ipc-server=") + m_ipcFolder.filePath(QStringLiteral("mpv.socket"))};
    arguments << options;
    // Whatever follows "--" is read as a file, even a name that starts with a dash, so the options
    // must be added before it.
    if (!files.isEmpty())
        arguments << QStringLiteral("--") << files;
    m_process.start(m_executable, arguments);
    return m_process.waitForStarted(kStartTimeoutMs);
}

// Opens a new connection for each question. An undefined result does not tell a refused
// connection, an error reply and a timeout apart.
QJsonValue Process::property(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(m_ipcFolder.filePath(QStringLiteral("mpv.socket")));
    if (!socket.waitForConnected(kStartTimeoutMs))
        return QJsonValue(QJsonValue::Undefined);
    // Not 0, because toInt() gives 0 for a line without an id, such as an event, which must not
    // pass for the answer.
    constexpr int kRequestId = 1;
    const QJsonObject request{{QStringLiteral("command"), QJsonArray{QStringLiteral("get_property"), name}},
                              {QStringLiteral("request_id"), kRequestId}};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // mpv writes events on the same socket: the answer is the line with the request's id.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray received;
    while (!deadline.hasExpired()) {
        qsizetype end;
        // A read may end in the middle of a line: only whole lines are taken out, and the rest
        // waits in `received` for more bytes.
        while ((end = received.indexOf('\n')) >= 0) {
            // Read as UTF-8 first: a byte that is none becomes U+FFFD, and the line stays JSON.
            const QJsonObject line = QJsonDocument::fromJson(QString::fromUtf8(received.left(end)).toUtf8()).object();
            received.remove(0, end + 1);
            if (line.value(QStringLiteral("request_id")).toInt() != kRequestId)
                continue;
            return line.value(QStringLiteral("error")).toString() == QLatin1String("success")
                ? line.value(QStringLiteral("data"))
                : QJsonValue(QJsonValue::Undefined);
        }
        // The time left may have dropped to 0 since the loop's test; the wait still gets 1 ms
        // then. It also fails when mpv closes the socket, which ends the search early.
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        received += socket.readAll();
    }
    return QJsonValue(QJsonValue::Undefined);
}

void Process::kill()
{
    m_process.kill();
    // Waiting lets QProcess notice the exit, so that isRunning() turns false and the destructor
    // has nothing left to stop.
    m_process.waitForFinished(kStopTimeoutMs);
}

// Reading empties the buffer: a second call returns only what mpv wrote since the first.
std::string Process::output()
{
    return m_process.readAll().toStdString();
}

} // namespace RealMpv

void RealMpvFixture::SetUpTestSuite()
{
    s_bus = RealMpv::programBus();
}

void RealMpvFixture::SetUp()
{
    m_mpv = RealMpv::executable();
    m_plugin = RealMpv::mprisPluginPath();
    if (m_mpv.isEmpty() || m_plugin.isEmpty())
        GTEST_SKIP() << "mpv and mpv-mpris are not installed (scripts/install-deps brings them)";
    ASSERT_NE(s_bus, nullptr) << "no private session bus";
    // The backends must be on the private bus, where mpv will be.
    QDBusConnection observer = s_bus->connect(QStringLiteral("observer"));
    // Checked first, since the next test needs the unique name that only a connected bus gives.
    // The observer then asks the private bus whether it knows that name.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_TRUE(observer.interface()->isServiceRegistered(QDBusConnection::sessionBus().baseService()).value())
        << "the session bus was connected before the private bus was set";
    ASSERT_FALSE(observer.interface()->isServiceRegistered(RealMpv::serviceName()).value());

    ASSERT_TRUE(m_folder.isValid());
    UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
    UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, RealMpv::serviceName());
}

// GoogleTest calls this after a skipped or failed SetUp() too, so m_process may be null here. mpv
// is stopped before the defaults are withdrawn.
void RealMpvFixture::TearDown()
{
    m_process.reset();
    UserDefaults::setStandard(nullptr);
}

// The assignment destroys an earlier Process, and so stops its mpv, before the new one starts. A
// failed assertion returns from this function only: the test must check for a fatal failure
// itself.
void RealMpvFixture::startMpv(const QStringList &files, const QStringList &options)
{
    m_process = std::make_unique<RealMpv::Process>(s_bus->environment(), m_mpv, m_plugin);
    ASSERT_TRUE(m_process->start(files, options)) << m_process->output();
}

