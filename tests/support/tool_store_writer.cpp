// store-writer <prefix>: adds favourites "<prefix> <n>" (n = 1, 2, ...) to the favourites
// store under $XDG_DATA_HOME as fast as it can, one save each, and prints "saved <name>" on
// stdout as soon as each save has returned. Runs until it is killed. Exits 2 when the store
// cannot be opened.
#include "app/LocalStoreStack.h"
#include "model/CoreDataController.h"
#include "model/Track.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Burst");

    LocalStoreStack stack;
    if (!stack.managedObjectContext()) {
        std::fprintf(stderr, "no store\n");
        return 2;
    }
    CoreDataController controller(&stack);
    for (qint64 n = 1;; ++n) {
        const QString name = prefix + QLatin1Char(' ') + QString::number(n);
        controller.toggleFavoriteTrack(Track::UnknownTrack(QString::number(n), name, QStringLiteral("Album"),
                                                           QStringLiteral("Artist"), 180, false, n),
                                       ReportEventLocation::Window);
        std::printf("saved %s\n", qPrintable(name));
        std::fflush(stdout);
        // Serves the discovery refresh that each save starts on its queue.
        QCoreApplication::processEvents();
    }
}
