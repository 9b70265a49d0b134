/*
 * Builds the JSON a fake Spotify server answers with, from a few plain values. The track and album
 * builders return single items, and the search builder wraps lists of them into one reply body.
 * Album items carry no artists, so a test that needs them answers the album's own look-up with a
 * separate record.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <optional>

// Replies of the Spotify web interface as the catalogue search reads them.
namespace CatalogueReplies {

// The id is the last colon-separated part of the uri, so "spotify:track:m" gives "m" and the two
// can't disagree.
inline QJsonObject track(const QString &name, const QString &artist, const QString &album, const QString &uri,
                         qint64 durationMs = 200000, qint64 number = 1)
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("album"), QJsonObject{{QStringLiteral("name"), album}}},
        {QStringLiteral("duration_ms"), double(durationMs)},
        {QStringLiteral("id"), uri.section(QLatin1Char(':'), -1)},
        {QStringLiteral("explicit"), true},
        {QStringLiteral("artists"), QJsonArray{QJsonObject{{QStringLiteral("name"), artist}}}},
        {QStringLiteral("uri"), uri},
        {QStringLiteral("track_number"), double(number)},
    };
}

inline QJsonObject album(const QString &name, const QString &id, const std::optional<QString> &imageURL = std::nullopt)
{
    QJsonObject item{
        {QStringLiteral("name"), name},
        {QStringLiteral("id"), id},
        {QStringLiteral("uri"), QString(QStringLiteral("spotify:album:") + id)},
    };
    // Without an image address the "images" key is missing altogether, rather than present with an
    // empty list.
    if (imageURL)
        item.insert(QStringLiteral("images"), QJsonArray{QJsonObject{{QStringLiteral("url"), *imageURL}}});
    return item;
}

// Both sections are present even when their lists are empty, so a search without matches still has
// the full shape.
inline QByteArray search(const QJsonArray &tracks, const QJsonArray &albums = {})
{
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("tracks"), QJsonObject{{QStringLiteral("items"), tracks}}},
                             {QStringLiteral("albums"), QJsonObject{{QStringLiteral("items"), albums}}},
                         })
        .toJson(QJsonDocument::Compact);
}

// An album record naming its artists.
inline QByteArray albumRecord(const QStringList &artists)
{
    QJsonArray array;
    for (const QString &artist : artists)
        array.append(QJsonObject{{QStringLiteral("name"), artist}});
    return QJsonDocument(QJsonObject{{QStringLiteral("artists"), array}}).toJson(QJsonDocument::Compact);
}

} // namespace CatalogueReplies
