#pragma once

#include "platform/DesktopApplications.h"

#include <QHash>

class QTimer;
struct _GAppInfoMonitor;

// DesktopApplications through GIO (GDesktopAppInfo, g_app_info_get_default_for_type,
// GAppInfoMonitor).
//
// GIO keeps an index of the applications folders and lists, refreshed by file monitors on
// its worker thread; its GAppInfoMonitor "changed" comes in the GLib main context of the
// thread that asked for it, here the main thread's default context. Qt's main thread runs
// that context when its event dispatcher is GLib's (the default on Linux, the offscreen
// platform included); when it is not (QT_NO_GLIB set, or a Qt built without GLib), this
// object runs the context itself once a second, so a change is still seen, a little later.
//
// Quirk: GLib 2.74's default look-up returns an entry that is Hidden (deleted by the user)
// when a list names it first, though GLib counts it as not installed elsewhere; it is taken
// as missing here, and the first application GIO recommends for the type is the default.
class GioDesktopApplications : public DesktopApplications
{
    Q_OBJECT
public:
    explicit GioDesktopApplications(QObject *parent = nullptr);
    ~GioDesktopApplications() override;

    std::optional<Application> defaultForType(const QString &mimeType) override;
    std::optional<Application> application(const QString &id) override;
    bool launch(const QString &id, QString *error = nullptr) override;
    bool open(const QString &id, const QStringList &addresses, QString *error = nullptr) override;

private:
    static void monitorChanged(_GAppInfoMonitor *monitor, void *self);
    void forget();

    _GAppInfoMonitor *m_monitor = nullptr;
    unsigned long m_monitorHandler = 0;
    QTimer *m_glibIteration = nullptr;
    QHash<QString, std::optional<Application>> m_defaults;     // by MIME type
    QHash<QString, std::optional<Application>> m_applications; // by entry id
};
