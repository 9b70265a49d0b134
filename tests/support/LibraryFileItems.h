#pragma once

#include "platform/ITunesXmlLibrary.h"

#include <QBuffer>
#include <QList>
#include <optional>

// Every media item of an iTunes library document, read by ITunesXmlLibrary::readItems and
// kept in the document's order, for the tests and benchmarks that look at the whole list.
// None, with the reason in `error`, when the document is unreadable: what a damaged document
// handed over before its damage showed is dropped, as the program drops it.
using LibraryFileItems = std::optional<QList<MusicLibraryItem>>;

inline LibraryFileItems libraryItemsOfDocument(const QByteArray &document, QString *error = nullptr)
{
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    QList<MusicLibraryItem> items;
    if (!ITunesXmlLibrary::readItems(&buffer, [&items](MusicLibraryItem &&item) { items.append(std::move(item)); }, error))
        return std::nullopt;
    return items;
}

// The same for the library file at `path`, read where it stands, as the program reads it.
inline LibraryFileItems libraryItemsOfFile(const QString &path, QString *error = nullptr)
{
    QList<MusicLibraryItem> items;
    if (!ITunesXmlLibrary::readItems(path, [&items](MusicLibraryItem &&item) { items.append(std::move(item)); }, error))
        return std::nullopt;
    return items;
}
