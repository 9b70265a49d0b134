// library-quit-probe FOLDER HOLD_AT: the program's start as main() makes it (the application
// delegate, then the library read in the background) with FOLDER as the music folder, its
// library file where the environment's XDG data folder puts it. The read is held just before
// it reads its HOLD_AT-th file, until the worker reading it is told to stop (a minute at
// most); "ready" is printed once it is held there. SIGTERM then ends the program, as a logout
// does; it exits with the event loop's status, after the application object has gone.
#include "platform/MusicFolderPass.h"
#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerThread.h"
#include "search/SearchController.h"
#include "ProbeAppDelegate.h"

#include <QApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 3)
        return 2;
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), QString::fromLocal8Bit(argv[1]));
    const int holdAt = QByteArray(argv[2]).toInt();

    std::atomic<int> files{0};
    MusicFolderPass::setBeforeReadHookForTesting([&files, holdAt](const QByteArray &) {
        if (++files != holdAt)
            return;
        std::printf("ready\n");
        std::fflush(stdout);
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, WorkerThread::currentStopToken(), std::chrono::minutes(1), [] { return false; });
    });

    ProbeAppDelegate probe;
    SearchController::sharedController().loadLibraryInBackground();
    return QApplication::exec();
}
