#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Rhythmbox as a hand-over of songs meets it, served by the test's own process on a connection
// of its own to the session bus: its play queue (org.gnome.Rhythmbox3 at
// /org/gnome/Rhythmbox3/PlayQueue: ClearQueue, AddToQueue), its library's look-up (at
// /org/gnome/Rhythmbox3/RhythmDB: GetEntryProperties, FileNotFound for an address it does not
// hold) and the part of its MPRIS player a
// hand-over uses (Player: Stop, Next, PlaybackStatus, Metadata; Playlists: GetPlaylists,
// ActivatePlaylist), under the bus name "org.mpris.MediaPlayer2.rhythmbox".
//
// As strict as Rhythmbox 3.4.6: a call whose arguments have another D-Bus signature is refused
// (InvalidArgs); its library holds a song by the exact text of its address (GLib's spelling of
// the file name). A song queued that its library lacks waits to be taken in (toTakeIn()):
// ClearQueue leaves it so, and it joins the end of the queue when takeIn() puts it into the
// library, in the order takeIn() is given; its Play Queue is listed
// first by GetPlaylists in "Alphabetical" order. Activating the Play Queue while it plays
// pauses the song it plays; else the activation plays the first queued song it holds, unless
// told to miss it (as it misses one that comes just after it started or played another song)
// or to play again the song it was at. Next plays the first queued song it holds. Calls are
// answered on the main thread, in order (but those it is told to answer late), and kept.
class FakeRhythmbox
{
public:
    // How it takes one ActivatePlaylist of its Play Queue.
    enum class Activation {
        PlaysQueue,    // plays the first queued song its library holds
        Missed,        // answers and plays nothing
        ResumesSong,   // plays again the song it was at (its Metadata), stopped or not
    };

    // The object path it lists its Play Queue under (as Rhythmbox 3.4.6 did once).
    static constexpr const char *kQueuePlaylistPath = "/org/gnome/Rhythmbox3/Playlist/0x55f3930585b0";

    // Owns its names at once unless `ownsNames` is false (a Rhythmbox still starting: own()).
    explicit FakeRhythmbox(bool ownsNames = true);
    ~FakeRhythmbox();
    FakeRhythmbox(const FakeRhythmbox &) = delete;
    FakeRhythmbox &operator=(const FakeRhythmbox &) = delete;

    // True once its connection is up (and its names owned, when asked at construction).
    bool isReady() const { return m_ready; }
    // Takes one of its bus names: "org.gnome.Rhythmbox3" or the MPRIS name.
    bool own(const QString &name);

    // The addresses its library holds, exactly as it spells them.
    void setLibrary(const QStringList &addresses);
    // Its library takes `addresses` in, in this order; each that waits to join the queue does.
    void takeIn(const QStringList &addresses);
    // It plays (status "Playing") or stops at `address`, as if the user had played it.
    void play(const QString &address);
    // How the coming activations are taken, in turn; later ones play the queue.
    void setActivations(const QList<Activation> &activations);
    // From now on the method `member` ("AddToQueue") is refused with the D-Bus error `errorName`.
    void refuse(const QString &member, const QString &errorName);
    // From now on each call of the method `member` ("AddToQueue") is answered `delayMs` later
    // (real time), as Rhythmbox 3.4.6 answered calls up to 1.05 s late in its first seconds on
    // the bus and while it took songs in.
    void answerLate(const QString &member, int delayMs);
    // GetPlaylists answers no playlist.
    void listNoPlaylists();

    // Every call received, in order: "<Interface>.<Member>(<arguments joined by ','>)", the
    // interface's last part only ("PlayQueue.AddToQueue(file:///...)", "Playlists.GetPlaylists(0,1,Alphabetical,false)",
    // "Properties.Get(org.mpris.MediaPlayer2.Player,Metadata)").
    QStringList calls() const;
    QStringList queue() const;
    // The songs queued that wait for its library to take them in, in the order queued.
    QStringList toTakeIn() const;
    QString playbackStatus() const;
    // The address of the song it is at; empty when none.
    QString currentAddress() const;

private:
    class Object;
    QString m_connectionName;
    std::unique_ptr<Object> m_object;
    bool m_ready = false;
};
