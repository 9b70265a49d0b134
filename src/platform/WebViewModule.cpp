#include "platform/WebViewModule.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/WebViewWindowFactory.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// The module's file name, given by the build (the module's target).
constexpr char kModuleFileName[] = TROVINE_WEBVIEW_MODULE_FILE;

// What QGuiApplication does at construction when Qt::AA_ShareOpenGLContexts is set: one global
// context every later context shares with, in the default format. Its creation may fail (no
// OpenGL on this display, as with the offscreen platform): the engine then draws without
// OpenGL, as it would have with the context made at start.
void makeGlobalShareContext()
{
#if QT_CONFIG(opengl)
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        qCDebug(lcPlatform) << "No OpenGL context for the web engine: its pages are drawn without OpenGL.";
    qt_gl_set_global_share_context(context);
    // After the engine's own clean-up, which it registers later and which runs earlier.
    qAddPostRoutine([] {
        delete qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
    });
#endif
}

QString g_sharedError;
// The module shared() answers with, made on its first call.
WebViewModule *g_sharedModule = nullptr;

// The engine's switches as Qt hands them to Chromium (see engineWouldExit()).
bool engineWouldExitHere()
{
    const bool root = geteuid() == 0;
    if (!root)
        return false;
    std::optional<QString> flags;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    return WebViewModule::engineWouldExit(root, qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), flags,
                                          QCoreApplication::arguments());
}

} // namespace

bool WebViewModule::engineWouldExit(bool runsAsRoot, bool disableSandboxSet, const std::optional<QString> &chromiumFlags,
                                    const QStringList &arguments)
{
    if (!runsAsRoot || disableSandboxSet)
        return false;
    QStringList switches;
    if (chromiumFlags) {
        switches = chromiumFlags->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    } else {
        const qsizetype marker = arguments.indexOf(QRegularExpression(
            QStringLiteral("^--webEngineArgs$"), QRegularExpression::CaseInsensitiveOption));
        if (marker >= 0)
            switches = arguments.mid(marker + 1);
    }
    return !switches.contains(QLatin1String("--no-sandbox"));
}

QString WebViewModule::sharedErrorString()
{
    return g_sharedError;
}

QString WebViewModule::defaultPath()
{
    Dl_info library{};
    if (dladdr(reinterpret_cast<const void *>(&WebViewModule::defaultPath), &library) == 0 || !library.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(library.dli_fname)).absolutePath() + u'/' + QLatin1String(kModuleFileName);
}

WebViewWindowFactory *WebViewModule::shared()
{
    Q_ASSERT(MainThread::isMainThread());
    // Kept for the whole run, like the library it loaded.
    if (!g_sharedModule) {
        auto *module = new WebViewModule(defaultPath());
        g_sharedModule = module;
        if (engineWouldExitHere()) {
            // Loading it would be harmless, but nothing loaded could be used.
            module->m_tried = true;
            module->m_error = QStringLiteral("the web engine does not run as root with its sandbox on");
        } else if (module->load()) {
            qCDebug(lcPlatform).noquote() << "Web-view module loaded from" << defaultPath();
            return module->factory();
        }
        g_sharedError = module->errorString();
        qCWarning(lcPlatform).noquote() << "Web pages cannot be shown:" << g_sharedError;
    }
    return g_sharedModule->factory();
}

bool WebViewModule::sharedMayLoad()
{
    Q_ASSERT(MainThread::isMainThread());
    if (g_sharedModule)
        return g_sharedModule->factory() != nullptr;
    // Both refusals load nothing, so shared() can give them (and log them) now.
    const QString path = defaultPath();
    if (engineWouldExitHere() || path.isEmpty() || !QFileInfo::exists(path))
        return shared() != nullptr;
    return true;
}

WebViewModule::WebViewModule(const QString &path)
    : m_path(path)
{
}

bool WebViewModule::load()
{
    if (m_tried)
        return m_factory != nullptr;
    m_tried = true;
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("the folder of the web-view module is unknown");
        return false;
    }
    if (!QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("the web-view module %1 is missing").arg(m_path);
        return false;
    }
    makeGlobalShareContext();
    m_loader.setFileName(m_path);
    QObject *root = m_loader.instance();
    if (!root) {
        m_error = QStringLiteral("the web-view module %1 did not load: %2").arg(m_path, m_loader.errorString());
        return false;
    }
    m_factory = qobject_cast<WebViewWindowFactory *>(root);
    if (!m_factory)
        m_error = QStringLiteral("%1 is no web-view module").arg(m_path);
    return m_factory != nullptr;
}
