#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

class PrivateSessionBus;

// mpv with its MPRIS plugin (Debian's mpv and mpv-mpris, which scripts/install-deps brings), as
// tests run it: headless, with no configuration and none of mpv's own scripts, only the plugin.
namespace RealMpv {

constexpr int kStartTimeoutMs = 10000;
constexpr int kPlayTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

// The bus name mpv-mpris takes.
QString serviceName();

// The mpv program and the plugin file the mpv-mpris package installs; empty when missing.
QString executable();
QString mprisPluginPath();

// A WAV file of `seconds` of silence (8 kHz, 8-bit mono) whose INFO tags name the song, so
// that mpv reports title, artist and album like a tagged library file.
QByteArray silentWave(int seconds, const QString &title, const QString &artist, const QString &album);

// The session bus of the whole test program, made before anything connects to a session bus
// and kept until the application object goes: the backends reach players on the program's
// session bus, which is connected once and for good, and mpv's well-known name must not meet
// that of another test program running beside this one. Null when it could not start; call it
// from SetUpTestSuite.
PrivateSessionBus *programBus();

// One mpv process on `bus`, stopped (terminated, killed when it does not go) when the object
// goes. It listens on an IPC socket of its own (mpv's JSON IPC), for a test to read what mpv
// itself holds.
class Process
{
public:
    Process(const QProcessEnvironment &bus, const QString &executable, const QString &plugin);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // Starts mpv idle (it stays when nothing is left to play), with mpv's `options`
    // ("--loop-playlist=inf"), playing `files` in order.
    bool start(const QStringList &files = {}, const QStringList &options = {});
    // The mpv property `name` ("playlist-count", "playlist"), asked over the IPC socket: its
    // value, or an undefined value when mpv gives none within kStartTimeoutMs. mpv writes
    // file names as their bytes: a name that is not UTF-8 reads here with U+FFFD in place of
    // each byte that is no UTF-8.
    QJsonValue property(const QString &name);
    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Ends it at once, without a word to its bus name (as a crash would).
    void kill();
    // What mpv said, for a failure message.
    std::string output();

private:
    QProcess m_process;
    QString m_executable;
    QString m_plugin;
    QTemporaryDir m_ipcFolder;
};

} // namespace RealMpv

// A test of mpv: skipped where mpv or its plugin is missing; the program's own session bus,
// where mpv's name is still free; user defaults in a temporary folder, with the local-library
// player ("iTunes MPRIS Service") aimed at mpv's bus name. startMpv() starts it there.
class RealMpvFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    void startMpv(const QStringList &files = {}, const QStringList &options = {});
    // What mpv said, for a failure message.
    std::string mpvOutput() { return m_process ? m_process->output() : std::string(); }

    static inline PrivateSessionBus *s_bus = nullptr;
    QTemporaryDir m_folder;
    std::unique_ptr<RealMpv::Process> m_process;

private:
    QString m_mpv;
    QString m_plugin;
};

