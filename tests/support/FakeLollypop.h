#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Lollypop's own D-Bus services, served by the test's process on connections of its own to a
// bus the test gives (a PrivateSessionBus): its GNOME search provider
// (org.gnome.Lollypop.SearchProvider at /org/gnome/LollypopSearchProvider, interface
// org.gnome.Shell.SearchProvider2), always; its MPRIS name ("org.mpris.MediaPlayer2.Lollypop")
// from run() on, answering Properties.Set of Shuffle (a boolean) and LoopStatus ("None",
// "Track" or "Playlist") and refusing any other value, as Lollypop 1.4.37 does.
//
// The search finds what Lollypop's does: for the terms joined by spaces, letters' case aside,
// the albums of each artist whose name holds them, each album whose title holds them ("a:<id>")
// and each track whose title holds them ("t:<id>"), in that order, an album once per way it
// was found. Its metas give an album's artists joined by spaces as "name" and its title,
// markup-escaped, as "description".
//
// Every call received is kept, in order. Main thread; gone from the bus with the object.
class FakeLollypop
{
public:
    struct Album {
        int id;
        QString title;
        QStringList artists;
        QStringList tracks; // titles, track ids from id * 100 up
    };

    FakeLollypop(const QString &busAddress, const QList<Album> &collection);
    ~FakeLollypop();
    FakeLollypop(const FakeLollypop &) = delete;
    FakeLollypop &operator=(const FakeLollypop &) = delete;

    // True once its search provider's name is owned.
    bool isReady() const;
    // Takes the MPRIS name, as a Lollypop that has started: false when it could not.
    bool run();

    // Every call received, as "<Member>(<arguments>)": "GetInitialResultSet([Record])",
    // "GetResultMetas([a:1, a:2])", "Set(org.mpris.MediaPlayer2.Player, Shuffle, false)".
    QStringList calls() const;

private:
    class Service;
    std::unique_ptr<Service> m_service;
};
