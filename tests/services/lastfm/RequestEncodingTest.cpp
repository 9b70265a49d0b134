/*
 * Checks how Last.fm requests are signed, percent-encoded and sent, from single functions up to
 * what a server receives. The signature and encoding tables feed LastFMRequest directly. The track
 * name table drives a connected controller through now playing and scrobble, and the requests are
 * read back from the fake service. The last test looks at the request handed to the sender
 * instead, where the time limit and cache policy can still be seen.
 */
#include "LastFMFixture.h"

#include "model/LastFMConfig.h"
#include "services/lastfm/LastFMRequest.h"

namespace {

// ---- The signature ---------------------------------------------------------------------------

struct SignatureCase {
    const char *name;
    // In sending order, which differs from signing order: the signature has to sort them itself
    // and leave out format.
    LastFMRequest::Parameters parameters;
    const char *digest; // MD5 of the expected signed text, worked out by hand
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase>
{
};

TEST_P(SignatureTest, SignsThePlainValuesInNameOrderWithTheSecretLast)
{
    // The names and values are joined without separators. For the Session case the text to hash is
    // api_keykmethodauth.getSessiontokentsecret, in which the format parameter does not appear.
    EXPECT_EQ(LastFMRequest::signature(GetParam().parameters, QStringLiteral("secret")),
              QLatin1String(GetParam().digest));
}

using P = QPair<QString, QString>;
const SignatureCase kSignatureCases[] = {
    // "api_key" "k" "method" "auth.getSession" "token" "t" "secret"
    {"Session",
     {P("format", "json"), P("method", "auth.getSession"), P("api_key", "k"), P("token", "t")},
     "47656600a9b4352066d3092b68e9036b"},
    // "album" "" "api_key" "k" "artist" "A & B" "method" "track.scrobble" "sk" "s"
    // "timestamp" "1700000000" "track" "Ñ=+%" "secret": "album" before "api_key" before
    // "artist", "sk" before "timestamp" before "track"; the old signature is left out.
    {"Scrobble",
     {P("format", "json"), P("method", "track.scrobble"), P("artist", "A & B"), P("album", ""),
      P("track", QStringLiteral("Ñ=+%")), P("timestamp", "1700000000"), P("api_key", "k"), P("sk", "s"),
      P("api_sig", "0123")},
     "02c7cd1d4c3cb9b420af4d895ce87f2e"},
};

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Requests, SignatureTest, ::testing::ValuesIn(kSignatureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SignRequestTest, AppendsTheSignatureWithTheBuildsSecretLast)
{
    LastFMRequest request(QStringLiteral("auth.getSession"));
    request.add(QStringLiteral("api_key"), QStringLiteral("k")).add(QStringLiteral("token"), QStringLiteral("t")).sign();
    const LastFMRequest::Parameters parameters = request.parameters();
    // The constructor supplies format and method, the two add() calls supply api_key and token,
    // and sign() appends the fifth.
    ASSERT_EQ(parameters.size(), 5);
    EXPECT_EQ(parameters[0], P("format", "json"));
    EXPECT_EQ(parameters[1], P("method", "auth.getSession"));
    EXPECT_EQ(parameters[4].first, QStringLiteral("api_sig"));
    EXPECT_EQ(parameters[4].second, FakeLastFM::expectedSignature(parameters));
}

// ---- Percent-encoding --------------------------------------------------------------------------

struct EncodingCase {
    QString value;
    QByteArray encoded;
};

class PercentEncodingTest : public ::testing::TestWithParam<EncodingCase>
{
};

TEST_P(PercentEncodingTest, EscapesAllButTheUnreservedCharacters)
{
    EXPECT_EQ(LastFMRequest::percentEncoded(GetParam().value), GetParam().encoded);
}

// The escapes stand for UTF-8 bytes, not characters, so é gives two and 東京 gives six. A space must
// become %20 and a plus %2B, because a form decoder reads a bare plus as a space.
INSTANTIATE_TEST_SUITE_P(Values, PercentEncodingTest,
                         ::testing::Values(EncodingCase{QStringLiteral("a b"), "a%20b"},
                                           EncodingCase{QStringLiteral("+&=%"), "%2B%26%3D%25"},
                                           EncodingCase{QStringLiteral("/?#[]@!$'()*,;:"),
                                                        "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
                                           EncodingCase{QStringLiteral("Az09-._~"), "Az09-._~"},
                                           EncodingCase{QStringLiteral("é"), "%C3%A9"},
                                           EncodingCase{QStringLiteral("東京"), "%E6%9D%B1%E4%BA%AC"},
                                           EncodingCase{QString(), ""}));

// ---- The track requests on the wire -------------------------------------------------------------

struct TrackNamesCase {
    const char *name;
    QString title;
    QString artist;
    QString album;
};

// The fixture is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class TrackRequestEncodingTest : public LastFMFixture, public ::testing::WithParamInterface<TrackNamesCase>
{
};

TEST_P(TrackRequestEncodingTest, TheServiceReadsTheNamesAsWrittenAndTheSignatureHolds)
{
    const TrackNamesCase &c = GetParam();
    // The session key holds characters that need escaping too, so it is put to the same test as
    // the names.
    makeConnectedController(QStringLiteral("key+/=1"));
    setScrobbling(true);
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    const TrackPtr started = track(c.title, 200, c.artist, c.album);
    m_playback.setCurrentTrack(started);
    // Read before the track starts and the clock moves: the scrobble must carry the time the track
    // started, not the time 105 seconds later when the clock has been advanced.
    const qint64 startedAt = wallClockSeconds();
    m_controller->startedPlayingTrack(started);
    player->position = 150;
    player->playing = true;
    m_clock.advance(105'000);

    ASSERT_TRUE(m_lastFM.waitForCalls(QStringLiteral("track.scrobble")));
    ASSERT_TRUE(m_lastFM.waitForCalls(QStringLiteral("track.updateNowPlaying")));
    const FakeLastFM::Call nowPlaying = m_lastFM.calls(QStringLiteral("track.updateNowPlaying")).first();
    const FakeLastFM::Call scrobble = m_lastFM.calls(QStringLiteral("track.scrobble")).first();

    // The comparison depends on order as well as content. The scrobble differs from now playing
    // only by its timestamp, between track and api_key.
    EXPECT_EQ(nowPlaying.names(), (QStringList{"format", "method", "artist", "album", "track", "api_key", "sk", "api_sig"}));
    EXPECT_EQ(scrobble.names(),
              (QStringList{"format", "method", "artist", "album", "track", "timestamp", "api_key", "sk", "api_sig"}));
    for (const FakeLastFM::Call &call : {nowPlaying, scrobble}) {
        SCOPED_TRACE(call.method().toStdString());
        EXPECT_EQ(call.httpMethod, "POST");
        EXPECT_EQ(call.contentType, "application/x-www-form-urlencoded");
        EXPECT_TRUE(call.signatureValid);
        EXPECT_EQ(call.errorAnswered, 0);
        EXPECT_EQ(call.value(QStringLiteral("format")), QStringLiteral("json"));
        EXPECT_EQ(call.value(QStringLiteral("track")), c.title);
        EXPECT_EQ(call.value(QStringLiteral("artist")), c.artist);
        EXPECT_EQ(call.value(QStringLiteral("album")), c.album);
        EXPECT_EQ(call.value(QStringLiteral("api_key")), QString::fromUtf8(kLastFMAPIKey));
        EXPECT_EQ(call.value(QStringLiteral("sk")), QStringLiteral("key+/=1"));
        // Nothing travels bare that the service would read differently.
        for (const char bare : {'+', ' ', '='}) {
            // Each field keeps one equals sign, the one between name and value, so E=mc2 has to
            // travel as E%3Dmc2. A bare ampersand is caught as well: A&B would split off a field B
            // with no equals sign, giving a count of 0 instead of 1.
            const QList<QByteArray> fields = call.raw.split('&');
            for (const QByteArray &field : fields)
                EXPECT_EQ(field.count(bare), bare == '=' ? 1 : 0) << field.constData();
        }
    }
    EXPECT_EQ(scrobble.value(QStringLiteral("timestamp")), QString::number(startedAt));
}

// The artist %20 is text that already looks escaped; it must travel as %2520 to be read back
// unchanged. With EmptyAlbum the album field must still be sent, with nothing after its equals
// sign, because the list of names is the same for every case.
const TrackNamesCase kTrackNamesCases[] = {
    {"Space", QStringLiteral("Hey Jude"), QStringLiteral("The Beatles"), QStringLiteral("Past Masters")},
    {"Ampersand", QStringLiteral("Me & You"), QStringLiteral("Simon & Garfunkel"), QStringLiteral("A&B")},
    {"Equals", QStringLiteral("E=mc2"), QStringLiteral("x=y"), QStringLiteral("=")},
    {"Plus", QStringLiteral("1+1"), QStringLiteral("+44"), QStringLiteral("C++")},
    {"Percent", QStringLiteral("100%"), QStringLiteral("%20"), QStringLiteral("%")},
    {"Accents", QStringLiteral("Café Été"), QStringLiteral("Sigur Rós"), QStringLiteral("Ágætis byrjun")},
    {"Cjk", QStringLiteral("東京フラッシュ"), QStringLiteral("坂本龍一"), QStringLiteral("音楽図鑑")},
    {"EmptyAlbum", QStringLiteral("Single"), QStringLiteral("Artist"), QStringLiteral("")},
};

INSTANTIATE_TEST_SUITE_P(Names, TrackRequestEncodingTest, ::testing::ValuesIn(kTrackNamesCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LastFMFixture, TrackRequestsGoToTheNetworkWithTheTimeLimitAndOnlyTheContentType)
{
    makeConnectedController();
    m_controller->startedPlayingTrack(track(QStringLiteral("Song")));
    // Checked without waiting, so startedPlayingTrack() has to hand its request over before it
    // returns. The clock is not advanced here, and one request is expected.
    ASSERT_EQ(m_sentRequests.size(), 1);
    const HttpRequest &request = m_sentRequests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, m_lastFM.server().url(QStringLiteral("/2.0/")));
    EXPECT_EQ(request.timeoutMs, 10000);
    EXPECT_EQ(request.cachePolicy, HttpRequest::CachePolicy::ReloadIgnoringCache);
    // The whole list is compared, so any additional header set by the controller would fail the
    // test.
    EXPECT_EQ(request.headers,
              (QList<QPair<QByteArray, QByteArray>>{{"Content-Type", "application/x-www-form-urlencoded"}}));
}

} // namespace
