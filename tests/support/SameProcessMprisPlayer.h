#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <memory>

// An MPRIS player served by the test's own process on a connection of its own to the session
// bus, as the web engine serves the sound of a page the program shows (Qt WebEngine 6.4 owns
// "org.mpris.MediaPlayer2.chromium.instance<pid>"). It says it plays, and answers on the main
// thread: a blocking call from the main thread gets its answer only after the call's
// time-out. Every call it received is kept; the name and the connection go with the object.
class SameProcessMprisPlayer
{
public:
    explicit SameProcessMprisPlayer(const QString &busName);
    ~SameProcessMprisPlayer();
    SameProcessMprisPlayer(const SameProcessMprisPlayer &) = delete;
    SameProcessMprisPlayer &operator=(const SameProcessMprisPlayer &) = delete;

    // True once its name is owned.
    bool isReady() const { return m_ready; }
    QString busName() const { return m_busName; }
    QString uniqueName() const;
    // Every call received, as "<interface>.<member>".
    QStringList calls() const;

private:
    class Object;
    QString m_busName;
    QString m_connectionName;
    std::unique_ptr<Object> m_object;
    bool m_ready = false;
};
