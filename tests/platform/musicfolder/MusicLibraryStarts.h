#pragma once

#include "search/LibrarySongList.h"
#include "support/LogRecorder.h"

#include <QStringList>
#include <memory>

// Loads the library as a start does; `lines` gets what the load logged.
inline std::shared_ptr<const LibrarySongList> loadLogging(QStringList &lines)
{
    LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
    std::shared_ptr<const LibrarySongList> list = LibrarySongList::loadFromLibrary();
    lines = log.lines();
    return list;
}

// The titles of the loaded songs, in the list's order.
inline QStringList titles(const LibrarySongList &list)
{
    QStringList titles;
    for (qsizetype i = 0; i < list.size(); ++i)
        titles << list.title(i);
    return titles;
}
