#include "helper/LoginHelper.h"
#include "platform/BusRunningApplications.h"
#include "platform/DetachedProcessLauncher.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// The helper shows and logs nothing, Qt's own warnings included.
void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(discardMessage);
    // No display needed: the helper has no window, and login may come before the desktop.
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationDomain(QStringLiteral("ferrow.co"));
    QCoreApplication::setApplicationName(QStringLiteral("Trovine Helper"));

    const BusRunningApplications runningApplications;
    DetachedProcessLauncher launcher;
    LoginHelper delegate(runningApplications, launcher, &QCoreApplication::applicationFilePath,
                         [] { QCoreApplication::exit(0); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, &application, [&delegate] { delegate.applicationDidFinishLaunching(); });
    QCoreApplication::exec();
    return 0;
}
