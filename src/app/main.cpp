#include "app/AppDelegate.h"
#include "app/DisplayCheck.h"
#include "app/SingleInstance.h"
#include "app/WidgetAlertPresenter.h"
#include "platform/MemoryAdvice.h"
#include "search/SearchController.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // Started by the login helper, Trovine inherits the helper's output, which may be a pipe
    // that nobody reads any more: a console line must then fail quietly, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    MemoryAdvice::reuseLargeBlocks();

    // Checked before QApplication exists: without a display its construction aborts.
    if (!DisplayCheck::hasDisplay()) {
        std::fprintf(stderr, "%s\n", DisplayCheck::kNoDisplayMessage);
        return DisplayCheck::kNoDisplayExitStatus;
    }
    DisplayCheck::beginGuardedStart();
    // Qt 6.4's X11 backing store, drawing through shared memory, waits on a round trip to the
    // X server before each redraw: the clock's redraw each second would wake the main thread
    // twice. A controller's few small redraws go as well over the connection. Read once, as the
    // connection opens; a user's own setting stands, and the programs Trovine starts inherit
    // nothing of it.
    const bool ownShmSetting = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (ownShmSetting)
        qputenv("QT_XCB_NO_MITSHM", "1");
    // No Qt::AA_ShareOpenGLContexts: it would load the OpenGL driver at every start. The web
    // engine gets its shared OpenGL context when its module loads (platform/WebViewModule.h).
    QApplication application(argc, argv);
    if (ownShmSetting)
        qunsetenv("QT_XCB_NO_MITSHM");
    DisplayCheck::endGuardedStart();
    AppDelegate::configureApplication();

    SingleInstance singleInstance(QString::fromLatin1(AppDelegate::kBundleIdentifier));
    if (singleInstance.claim() != SingleInstance::Claim::First)
        return 0;

    // Alerts appear as message boxes from here on (before, they could only be logged).
    WidgetAlertPresenter alertPresenter;
    Alerts::setPresenter(&alertPresenter);

    AppDelegate delegate;
    QObject::connect(&singleInstance, &SingleInstance::activationRequested, &delegate,
                     &AppDelegate::applicationShouldHandleReopen);

    // Logging out or Ctrl-C saves and quits without asking anything.
    delegate.quitOnTerminationSignals();

    delegate.applicationDidFinishLaunching();
    // The library is read off the main thread now, so that the first search need not wait.
    SearchController::sharedController().loadLibraryInBackground();
    const int status = QApplication::exec();
    singleInstance.release();
    Alerts::setPresenter(nullptr);
    return status;
}
