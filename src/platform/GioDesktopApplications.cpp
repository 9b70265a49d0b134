#include "platform/GioDesktopApplications.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <vector>
#include <unistd.h>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

// How often the GLib main context is run when Qt's event dispatcher does not run it.
constexpr int kGlibIterationIntervalMs = 1000;
// Sources dispatched at most per run, so a busy context cannot hold the main thread.
constexpr int kGlibIterationsPerRun = 32;

// Owns one reference of a GObject.
template <typename T>
struct Unref {
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using AppInfo = std::unique_ptr<GAppInfo, Unref<GAppInfo>>;

// Run in the started program before it runs its command.
void ownSession(gpointer)
{
    ::setsid();
}

bool runsGlibMainContext()
{
    const QCoreApplication *application = QCoreApplication::instance();
    const QAbstractEventDispatcher *dispatcher =
        QAbstractEventDispatcher::instance(application ? application->thread() : nullptr);
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

bool isHidden(GAppInfo *info)
{
    return G_IS_DESKTOP_APP_INFO(info) && g_desktop_app_info_get_is_hidden(G_DESKTOP_APP_INFO(info));
}

DesktopApplications::Application describe(GAppInfo *info)
{
    DesktopApplications::Application application;
    application.id = QString::fromUtf8(g_app_info_get_id(info));
    if (G_IS_DESKTOP_APP_INFO(info)) {
        GDesktopAppInfo *entry = G_DESKTOP_APP_INFO(info);
        // GLib calls an entry without a Name "Unnamed", in its own words: not a name to show.
        if (g_desktop_app_info_has_key(entry, G_KEY_FILE_DESKTOP_KEY_NAME))
            application.name = QString::fromUtf8(g_app_info_get_display_name(info));
        application.filePath = QFile::decodeName(g_desktop_app_info_get_filename(entry));
    }
    bool namesAudio = false;
    if (const char **types = g_app_info_get_supported_types(info)) {
        for (; *types && !namesAudio; ++types)
            namesAudio = g_str_has_prefix(*types, "audio/");
    }
    application.opensAudioFiles = namesAudio && (g_app_info_supports_files(info) || g_app_info_supports_uris(info));
    return application;
}

QString takeMessage(GError *error)
{
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

} // namespace

GioDesktopApplications::GioDesktopApplications(QObject *parent)
    : DesktopApplications(parent)
    , m_monitor(g_app_info_monitor_get())
{
    m_monitorHandler = g_signal_connect(m_monitor, "changed", G_CALLBACK(&GioDesktopApplications::monitorChanged), this);
    if (!runsGlibMainContext()) {
        m_glibIteration = new QTimer(this);
        m_glibIteration->setInterval(kGlibIterationIntervalMs);
        connect(m_glibIteration, &QTimer::timeout, this, [] {
            for (int i = 0; i < kGlibIterationsPerRun && g_main_context_iteration(nullptr, FALSE); ++i) {
            }
        });
        m_glibIteration->start();
    }
}

GioDesktopApplications::~GioDesktopApplications()
{
    g_signal_handler_disconnect(m_monitor, m_monitorHandler);
    g_object_unref(m_monitor);
}

void GioDesktopApplications::monitorChanged(_GAppInfoMonitor *, void *self)
{
    static_cast<GioDesktopApplications *>(self)->forget();
}

void GioDesktopApplications::forget()
{
    m_defaults.clear();
    m_applications.clear();
    Q_EMIT changed();
}

std::optional<DesktopApplications::Application> GioDesktopApplications::defaultForType(const QString &mimeType)
{
    if (const auto kept = m_defaults.constFind(mimeType); kept != m_defaults.cend())
        return *kept;
    const QByteArray type = mimeType.toUtf8();
    AppInfo info(g_app_info_get_default_for_type(type.constData(), FALSE));
    if (info && isHidden(info.get())) {
        info.reset();
        GList *recommended = g_app_info_get_recommended_for_type(type.constData());
        for (GList *item = recommended; item && !info; item = item->next) {
            if (!isHidden(G_APP_INFO(item->data)))
                info.reset(G_APP_INFO(g_object_ref(item->data)));
        }
        g_list_free_full(recommended, g_object_unref);
    }
    std::optional<Application> found;
    if (info)
        found = describe(info.get());
    m_defaults.insert(mimeType, found);
    return found;
}

std::optional<DesktopApplications::Application> GioDesktopApplications::application(const QString &id)
{
    if (const auto kept = m_applications.constFind(id); kept != m_applications.cend())
        return *kept;
    std::optional<Application> found;
    if (AppInfo info(G_APP_INFO(g_desktop_app_info_new(id.toUtf8().constData()))); info)
        found = describe(info.get());
    m_applications.insert(id, found);
    return found;
}

bool GioDesktopApplications::launch(const QString &id, QString *error)
{
    return open(id, {}, error);
}

bool GioDesktopApplications::open(const QString &id, const QStringList &addresses, QString *error)
{
    QString reason;
    const std::unique_ptr<GDesktopAppInfo, Unref<GDesktopAppInfo>> info(g_desktop_app_info_new(id.toUtf8().constData()));
    bool started = false;
    if (!info) {
        reason = QStringLiteral("no application of the desktop entry \"%1\" is installed").arg(id);
    } else {
        // The started program must not read from the terminal it might share with us.
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // GIO takes the addresses as they are (g_app_info_launch_uris): held here until the
        // call returns.
        std::vector<QByteArray> bytes;
        bytes.reserve(size_t(addresses.size()));
        GList *uris = nullptr;
        for (const QString &address : addresses) {
            bytes.push_back(address.toUtf8());
            uris = g_list_append(uris, bytes.back().data());
        }
        GError *failure = nullptr;
        // In a session of its own, as the desktop starts it: GLib 2.74 leaves the program in our
        // process group, where a Ctrl+C to Trovine in a terminal would end it too.
        started = g_desktop_app_info_launch_uris_as_manager_with_fds(info.get(), uris, nullptr, G_SPAWN_SEARCH_PATH,
                                                                      ownSession, nullptr, nullptr, nullptr, input, -1,
                                                                      -1, &failure);
        g_list_free(uris);
        if (input >= 0)
            ::close(input);
        if (failure)
            reason = takeMessage(failure);
    }
    if (!started && error)
        *error = reason;
    return started;
}
