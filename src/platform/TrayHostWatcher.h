#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

// Whether a tray host is on the session bus: the name org.kde.StatusNotifierWatcher has an
// owner (KDE's panel, GNOME's AppIndicator extension, most other panels). Followed through
// the bus's NameOwnerChanged signal, never by asking again: presenceChanged() comes the moment
// a watcher takes the name or leaves it. Main thread only.
class TrayHostWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";

    explicit TrayHostWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

    bool isPresent() const { return m_present; }

signals:
    void presenceChanged(bool present);

private:
    void setPresent(bool present);

    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_present = false;
};
