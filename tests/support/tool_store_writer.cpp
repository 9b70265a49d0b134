// store-writer <prefix>: adds favourites "<prefix> <n>" (n = 1, 2, ...) to the favourites
// store under $XDG_DATA_HOME as fast as it can, one save each, and prints "saved <name>" on
// stdout for each one only once it knows the save went through: the context holds no pending
// change and a connection of its own, which sees only what was committed to the file, reads
// the record back. Runs until it is killed. Exits 2 when the store cannot be opened, 3 (with
// the reason on stderr) when a save did not land.
#include "app/LocalStoreStack.h"
#include "model/CoreDataController.h"
#include "model/Track.h"
#include "platform/LocalStore.h"
#include "platform/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Burst");

    LocalStoreStack stack;
    const auto context = stack.managedObjectContext();
    if (!context) {
        std::fprintf(stderr, "no store\n");
        return 2;
    }
    QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
    reader.setDatabaseName(stack.persistentStoreCoordinator()->filePath());
    reader.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
    if (!reader.open()) {
        std::fprintf(stderr, "no reader: %s\n", qPrintable(reader.lastError().text()));
        return 2;
    }
    QSqlQuery readBack(reader);
    readBack.prepare(QStringLiteral("SELECT count(*) FROM \"Favorite\" WHERE \"trackName\" = ?"));

    CoreDataController controller(&stack);
    for (qint64 n = 1;; ++n) {
        const QString name = prefix + QLatin1Char(' ') + QString::number(n);
        controller.toggleFavoriteTrack(Track::UnknownTrack(QString::number(n), name, QStringLiteral("Album"),
                                                           QStringLiteral("Artist"), 180, false, n),
                                       ReportEventLocation::Window);
        if (context->hasChanges()) {
            std::fprintf(stderr, "not saved %s: changes still pending\n", qPrintable(name));
            return 3;
        }
        readBack.addBindValue(name);
        if (!readBack.exec() || !readBack.next() || readBack.value(0).toInt() != 1) {
            std::fprintf(stderr, "not saved %s: the file does not give it back %s\n", qPrintable(name),
                         qPrintable(readBack.lastError().text()));
            return 3;
        }
        readBack.finish();
        std::printf("saved %s\n", qPrintable(name));
        std::fflush(stdout);
        // Serves the discovery refresh that each save starts on its queue.
        QCoreApplication::processEvents();
    }
}
