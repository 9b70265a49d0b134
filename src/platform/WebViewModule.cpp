#include "platform/WebViewModule.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/WebViewWindowFactory.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>

#include <dlfcn.h>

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

} // namespace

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
    static WebViewModule *const module = [] {
        auto *module = new WebViewModule(defaultPath());
        if (module->load())
            qCDebug(lcPlatform).noquote() << "Web-view module loaded from" << defaultPath();
        else
            qCWarning(lcPlatform).noquote() << "Web pages cannot be shown:" << module->errorString();
        return module;
    }();
    return module->factory();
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
