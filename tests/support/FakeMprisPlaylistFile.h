#pragma once

// How the fake MPRIS player (tool_fake_mpris_player.cpp) reads a playlist file it is asked to
// open: an M3U file, one address a line, lines starting with "#" left out, as mpv reads one,
// and the first entry's tags of its #EXTINF line, as SMPlayer 22.7 shows a playlist it plays as
// one item.

#include "platform/Mpris.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace FakeMprisPlaylistFile {

// The addresses a playlist file at the local file address `address` lists; empty when it
// names no such file, or a file that is no M3U playlist.
inline QStringList entries(const QString &address)
{
    const QUrl url(address);
    if (!url.isLocalFile())
        return {};
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly) || !file.peek(7).startsWith("#EXTM3U"))
        return {};
    QStringList entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            entries << QString::fromUtf8(entry);
    }
    return entries;
}

// The artist and title of the first entry of the playlist file at the local file address
// `address`, as its #EXTINF line gives them ("#EXTINF:<seconds>,<artist> - <title>").
inline QVariantMap firstEntryTags(const QString &address)
{
    QFile file(QUrl(address).toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith("#EXTINF:"))
            continue;
        const QString shown = QString::fromUtf8(line.mid(line.indexOf(',') + 1)).trimmed();
        const qsizetype dash = shown.indexOf(QLatin1String(" - "));
        if (dash < 0)
            return {{Mpris::kTitleKey, shown}};
        return {{Mpris::kArtistKey, QStringList{shown.left(dash)}}, {Mpris::kTitleKey, shown.mid(dash + 3)}};
    }
    return {};
}

} // namespace FakeMprisPlaylistFile
