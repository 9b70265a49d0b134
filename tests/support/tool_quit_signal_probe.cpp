// quit-signal-probe: the application delegate as the program runs it, with a favourite added
// to the local store (under $XDG_DATA_HOME) and not yet saved. Prints "ready <store file>" once
// SIGTERM and SIGINT are being watched, "alert <title>" for every alert that comes, and exits
// with the event loop's status once a signal ended it.
#include "model/Favorite.h"
#include "platform/LocalStore.h"
#include "platform/ManagedObjectContext.h"
#include "ProbeAppDelegate.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ProbeAppDelegate probe;
    AppDelegate &delegate = probe.delegate();

    const auto context = delegate.managedObjectContext();
    if (!context || !context->save())
        return 2;
    auto favorite = std::dynamic_pointer_cast<Favorite>(context->insertNewObject(QStringLiteral("Favorite")));
    if (!favorite)
        return 2;
    favorite->setTrackName(QStringLiteral("Unsaved"));
    favorite->setTrackAlbum(QStringLiteral("Album"));
    favorite->setTrackArtist(QStringLiteral("Artist"));

    std::printf("ready %s\n", qPrintable(delegate.persistentStoreCoordinator()->filePath()));
    std::fflush(stdout);
    return QApplication::exec();
}
