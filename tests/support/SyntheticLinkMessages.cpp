/*
 * Builds sample link messages as plain variant maps, each with an action's raw value and a payload
 * map. message() chooses the payload in a switch and puts it together from small shared parts,
 * while trackChanged() and albumArtChanged() build whole messages of their own. all() runs
 * message() over the table of raw values and then adds two variant forms. The contents are fixed
 * or derived from the arguments, so the same call gives the same message again.
 */
#include "support/SyntheticLinkMessages.h"

#include "remote/RemoteMessageKeys.h"

#include <QRandomGenerator>
#include <QVariantList>

namespace SyntheticLinkMessages {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Adds the sender's address and name to a copy of the payload, replacing these two keys if they
// are already there.
QVariantMap withClient(QVariantMap payload)
{
    payload.insert(key(RemoteKeys::kClientAddress), QStringLiteral("192.168.1.23"));
    // The escapes are UTF-8 bytes, so the text must go through fromUtf8(); read as Latin-1, each
    // byte would become a character of its own.
    payload.insert(key(RemoteKeys::kClientName), QString::fromUtf8("Zo\xC3\xAB's MacBook \xE2\x80\x94 \xE5\xAE\xB6"));
    return payload;
}

QVariantMap availability()
{
    return {{key(RemoteKeys::kITunesAvailable), true},
            {key(RemoteKeys::kSpotifyAvailable), true},
            {key(RemoteKeys::kRdioAvailable), false},
            {key(RemoteKeys::kPandoraAvailable), false}};
}

QVariantMap position()
{
    // The casts set the type the variant holds: a bare 251 would be stored as an int instead of a
    // 64-bit integer.
    return {{key(RemoteKeys::kTrackDuration), qint64(251)}, {key(RemoteKeys::kPlayerPosition), qint64(97)}};
}

// Where both maps have a key, the value of `from` wins. `into` is a copy, so the caller's map
// stays as it was.
QVariantMap merged(QVariantMap into, const QVariantMap &from)
{
    into.insert(from);
    return into;
}

} // namespace

// `number` must not be negative, because its remainder picks the title from the table. Track 7 is
// called "Kid A" (7 % 5 is 2), lasts 187, has the key t1007 and is not explicit, as 7 is no
// multiple of 3.
QVariantMap trackDictionary(int number)
{
    // A hex escape swallows the hex digits that follow it, so a letter from a to f straight after
    // one would need the string split there. Numbers 4, 9, 14 and so on get the title with the
    // line break.
    static const char *const names[] = {"Everything In Its Right Place", "J\xC3\xB3ga", "Kid A",
                                        "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F \xE6\x98\x9F",
                                        "Line one\r\nLine two"};
    // The iTunes key is 14 fixed digits plus two from the number, so 7 ends in "07" and the length
    // stays 16. It repeats after a hundred tracks, while the ids built from the full number don't.
    return {
        {QStringLiteral("id"), QStringLiteral("spotify:track:2kRFrWaLWiKq48YYVdG%1").arg(number)},
        {QStringLiteral("iTunesPlayKey"), QStringLiteral("3F2A9C41D07BE6%1").arg(number % 100, 2, 10, QLatin1Char('0'))},
        {QStringLiteral("spotifyPlayKey"), QStringLiteral("spotify:track:2kRFrWaLWiKq48YYVdG%1").arg(number)},
        {QStringLiteral("rdioPlayKey"), QStringLiteral("t%1").arg(1000 + number)},
        {QStringLiteral("trackName"), QString::fromUtf8(names[number % 5])},
        {QStringLiteral("albumName"), QString::fromUtf8("Homogenic (Deluxe) \xE2\x80\x94 Bj\xC3\xB6rk")},
        {QStringLiteral("artistName"), QString::fromUtf8("Bj\xC3\xB6rk & Sigur R\xC3\xB3s <live>")},
        {QStringLiteral("duration"), qint64(180 + number)},
        {QStringLiteral("explicit"), number % 3 == 0},
        {QStringLiteral("number"), qint64(number)},
        {QStringLiteral("discNumber"), qint64(1)},
    };
}

QVariantMap albumDictionary(bool includeTracks)
{
    QVariantMap album{
        {QStringLiteral("id"), QStringLiteral("spotify:album:6GjwtEZcfenmOf6l18N7T7")},
        {QStringLiteral("iTunesPlayKey"), QStringLiteral("iTunes")},
        {QStringLiteral("spotifyPlayKey"), QStringLiteral("spotify:album:6GjwtEZcfenmOf6l18N7T7")},
        {QStringLiteral("albumName"), QString::fromUtf8("\xC3\x81g\xC3\xA6tis byrjun")},
        {QStringLiteral("artistName"), QString::fromUtf8("Sigur R\xC3\xB3s")},
        {QStringLiteral("discNumber"), qint64(1)},
        {QStringLiteral("imageURL"), QStringLiteral("http://127.0.0.1:1/art/6GjwtEZcfenmOf6l18N7T7.jpg?size=500&fmt=jpg")},
    };
    // Without tracks the key is missing altogether, not present with an empty list.
    if (includeTracks) {
        QVariantList tracks;
        // Ten numbers go through the five titles twice, so the list includes the non-ASCII title
        // and the one with a line break.
        for (int number = 1; number <= 10; ++number)
            tracks.append(trackDictionary(number));
        album.insert(QStringLiteral("tracks"), tracks);
    }
    return album;
}

QVariantMap pandoraDictionary()
{
    // The id is text although it consists of digits.
    return {{QStringLiteral("id"), QStringLiteral("3914377363925265")},
            {QStringLiteral("name"), QString::fromUtf8("Caf\xC3\xA9 del Mar Radio")}};
}

QVariantMap trackChanged()
{
    QVariantMap payload = merged(availability(), position());
    payload.insert(key(RemoteKeys::kTrackDictionary), trackDictionary(7));
    payload.insert(key(RemoteKeys::kSource), QStringLiteral("Spotify"));
    payload.insert(key(RemoteKeys::kITunesRating), qint64(80));
    // Adds the name alone, without the address, so withClient() is not used here.
    payload.insert(key(RemoteKeys::kClientName), QString::fromUtf8("Zo\xC3\xAB's MacBook \xE2\x80\x94 \xE5\xAE\xB6"));
    return {{key(RemoteKeys::kAction), RemoteActions::rawValue(RemoteAction::trackChanged)},
            {key(RemoteKeys::kPayload), payload}};
}

QVariantMap albumArtChanged(qsizetype bytes)
{
    // Image bytes do not compress or repeat: random ones stand in for the picture.
    QByteArray image(bytes, Qt::Uninitialized);
    // Seeded with the size, so asking for the same size again gives the same bytes.
    QRandomGenerator random(static_cast<quint32>(bytes));
    for (char &byte : image)
        byte = char(random.bounded(256));
    return {{key(RemoteKeys::kAction), RemoteActions::rawValue(RemoteAction::albumArtChanged)},
            {key(RemoteKeys::kPayload), QVariantMap{{key(RemoteKeys::kImageData), image}}}};
}

QVariantMap message(RemoteAction action)
{
    // These two actions return whole messages early. Their cases stay in the switch so that it
    // names the full set without a default, which lets the compiler warn when a new action has no
    // case.
    if (action == RemoteAction::trackChanged)
        return trackChanged();
    if (action == RemoteAction::albumArtChanged)
        return albumArtChanged(3000);

    // Shared parts, built on each call whether or not the chosen case uses them.
    const QVariantMap track{{key(RemoteKeys::kTrackDictionary), trackDictionary(3)}};
    const QVariantMap album{{key(RemoteKeys::kAlbumDictionary), albumDictionary(false)}};
    const QVariantMap albumWithTracks{{key(RemoteKeys::kAlbumDictionary), albumDictionary(true)}};
    const QVariantMap pandora{{key(RemoteKeys::kPandoraDictionary), pandoraDictionary()},
                              {key(RemoteKeys::kSource), QStringLiteral("Pandora")}};
    const QVariantMap spotify{{key(RemoteKeys::kSource), QStringLiteral("Spotify")}};
    const QVariantMap userName{{key(RemoteKeys::kUserName), QString::fromUtf8("Living-room iMac \xE2\x99\xAB")}};

    // Stays empty for play/pause, previous and next, whose messages still carry a "payload" key
    // with an empty map.
    QVariantMap payload;
    switch (action) {
    case RemoteAction::trackChanged:
    case RemoteAction::albumArtChanged:
        break;
    case RemoteAction::playBackStateChanged:
        payload = merged({{key(RemoteKeys::kState), qint64(0)}}, position());
        break;
    case RemoteAction::setVolume:
        payload = {{key(RemoteKeys::kVolume), qint64(65)}};
        break;
    case RemoteAction::playPause:
    case RemoteAction::previousTrack:
    case RemoteAction::nextTrack:
        break;
    case RemoteAction::playTrack:
        // Requests to play or search, and the broadcast request, go through withClient(); the
        // volume, thumb and rating messages carry their value alone.
        payload = withClient(merged(track, spotify));
        break;
    case RemoteAction::playAlbum:
        payload = withClient(merged(album, spotify));
        break;
    case RemoteAction::remoteSearch:
        payload = withClient({{key(RemoteKeys::kSearchTerm), QString::fromUtf8("sigur r\xC3\xB3s")}});
        break;
    // The braces are required: without them, later case labels would jump past the initialization
    // of the two lists.
    case RemoteAction::processSearchResults: {
        QVariantList tracks;
        for (int number = 1; number <= 25; ++number)
            tracks.append(trackDictionary(number));
        QVariantList albums;
        // Three equal albums of 10 tracks plus the 25 above make 55 track dictionaries, by far the
        // most of the payloads here.
        for (int i = 0; i < 3; ++i)
            albums.append(albumDictionary(true));
        payload = {{key(RemoteKeys::kTracks), tracks},
                   {key(RemoteKeys::kAlbums), albums},
                   {key(RemoteKeys::kSearchTerm), QString::fromUtf8("sigur r\xC3\xB3s")},
                   {key(RemoteKeys::kAvailableSources), qint64(3)}};
        break;
    }
    case RemoteAction::showAlert:
        payload = {{key(RemoteKeys::kTitle), QStringLiteral("Spotify is not running")},
                   {key(RemoteKeys::kMessage), QStringLiteral("Spotify is starting up. This may take a few moments.")}};
        break;
    case RemoteAction::requestBroadcast:
        payload = withClient({{key(RemoteKeys::kIam), QString::fromLatin1(RemoteKeys::kIamValue)}});
        break;
    case RemoteAction::notifyAddedToFavorites:
    case RemoteAction::reportAddedToFavorites:
        payload = userName;
        break;
    case RemoteAction::findAndPlayTrack:
    case RemoteAction::remoteSearchiTunesForTrack:
        payload = withClient(track);
        break;
    case RemoteAction::findAndPlayAlbum:
    case RemoteAction::remoteSearchiTunesForAlbum:
        payload = withClient(album);
        break;
    case RemoteAction::playerPosition:
        payload = position();
        break;
    case RemoteAction::remoteSourceChanged:
        payload = availability();
        break;
    case RemoteAction::processRemoteiTunesSearchAlbum:
        payload = albumWithTracks;
        break;
    case RemoteAction::processRemoteiTunesSearchTrack:
        payload = track;
        break;
    case RemoteAction::playPandoraItem:
    case RemoteAction::playPandoraStation:
        payload = withClient(pandora);
        break;
    case RemoteAction::pandoraStationsChanged:
        // The second station is spelled out because pandoraDictionary() has a single fixed result;
        // its id is short and its name mixes scripts.
        payload = {{key(RemoteKeys::kStations),
                    QVariantList{pandoraDictionary(),
                                 QVariantMap{{QStringLiteral("id"), QStringLiteral("12")},
                                             {QStringLiteral("name"), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC Pop")}}}}};
        break;
    case RemoteAction::remoteThumbsPandora:
    case RemoteAction::pandoraThumbsUpdated:
        payload = {{key(RemoteKeys::kThumb), qint64(2)}};
        break;
    case RemoteAction::remoteiTunesRating:
    case RemoteAction::itunesRatingUpdated:
        payload = {{key(RemoteKeys::kRating), qint64(60)}};
        break;
    case RemoteAction::pandoraStationNameUpdated:
        payload = {{key(RemoteKeys::kPandoraStationName), QString::fromUtf8("Caf\xC3\xA9 del Mar Radio")}};
        break;
    }
    return {{key(RemoteKeys::kAction), RemoteActions::rawValue(action)}, {key(RemoteKeys::kPayload), payload}};
}

QList<QVariantMap> all()
{
    QList<QVariantMap> messages;
    // Turns the index into an action, so the enumerators must count up from zero without gaps, in
    // the order of the raw values.
    for (size_t i = 0; i < RemoteActions::kRawValues.size(); ++i)
        messages.append(message(static_cast<RemoteAction>(i)));
    // The variants go at the end, so entry i of the list is still the message of action i for the
    // entries before them.
    messages.append({{key(RemoteKeys::kAction), RemoteActions::rawValue(RemoteAction::albumArtChanged)},
                     {key(RemoteKeys::kPayload), QVariantMap{{key(RemoteKeys::kUseDefault), true}}}});
    messages.append({{key(RemoteKeys::kAction), RemoteActions::rawValue(RemoteAction::requestBroadcast)},
                     {key(RemoteKeys::kPayload),
                      withClient({{key(RemoteKeys::kNeed), QString::fromLatin1(RemoteKeys::kNeedStations)}})}});
    return messages;
}

} // namespace SyntheticLinkMessages
