#include "PandoraBridgeFixture.h"

#include "model/Track.h"
#include "platform/EmbeddedArtwork.h"
#include "support/PngBytes.h"

#include <QColor>
#include <QImage>
#include <QScopeGuard>

namespace {

// The bridge's page scripts against the signed-in stand-in player page. Each test changes the
// page's elements with scripts of its own and reads them through the bridge.
class PandoraPageScriptsTest : public PandoraBridgeFixture
{
protected:
    void SetUp() override
    {
        PandoraBridgeFixture::SetUp();
        signIn();
        // Emptied last: the pause sequence after a sign-in clicks the pause button, and the tests
        // compare the whole click list, so a leftover click would fail them.
        page(QStringLiteral("window.clicks = [];"));
    }

    // Both arguments enter the script as string literals, so quotes in them cannot end the
    // script's own strings. The html is parsed as markup: "&amp;" in it becomes "&" in the
    // element's text. The selector must match, as querySelector otherwise gives null and the
    // script throws.
    void setHtml(const char *selector, const QString &html)
    {
        page(QStringLiteral("document.querySelector(%1).innerHTML = %2;").arg(literal(QLatin1String(selector)), literal(html)));
    }

    // Two optionals are nested here and in the similar readers below: the outer one is set once
    // the callback has run, the inner one is the bridge's answer, where nullopt means no readable
    // time. If no answer arrives, the EXPECT fails and the caller sees nullopt too.
    std::optional<qint64> position()
    {
        std::optional<std::optional<qint64>> answer;
        bridge().getPosition([&](std::optional<qint64> seconds) { answer = seconds; });
        EXPECT_TRUE(waitFor(answer));
        return answer.value_or(std::nullopt);
    }
    std::optional<qint64> remaining()
    {
        std::optional<std::optional<qint64>> answer;
        bridge().getRemaining([&](std::optional<qint64> seconds) { answer = seconds; });
        EXPECT_TRUE(waitFor(answer));
        return answer.value_or(std::nullopt);
    }
    std::optional<qint64> duration()
    {
        std::optional<std::optional<qint64>> answer;
        bridge().getDuration([&](std::optional<qint64> seconds) { answer = seconds; });
        EXPECT_TRUE(waitFor(answer));
        return answer.value_or(std::nullopt);
    }
    int volume()
    {
        std::optional<int> answer;
        bridge().currentVolume([&](int value) { answer = value; });
        EXPECT_TRUE(waitFor(answer));
        // -1000 marks a missing answer. A value such as -1 would be less clear, as the knob can
        // give negative volumes, -24 at 0 px.
        return answer.value_or(-1000);
    }
    int playState()
    {
        std::optional<int> answer;
        bridge().getPlayState([&](int value) { answer = value; });
        EXPECT_TRUE(waitFor(answer));
        return answer.value_or(-1);
    }
    int thumbs()
    {
        std::optional<int> answer;
        bridge().thumbType([&](int value) { answer = value; });
        EXPECT_TRUE(waitFor(answer));
        // The thumb readings are 0, 1 and 2, so -1 cannot be mistaken for one.
        return answer.value_or(-1);
    }
    std::shared_ptr<Track> track()
    {
        std::optional<std::shared_ptr<Track>> answer;
        bridge().getCurrentTrack([&](const std::shared_ptr<Track> &value) { answer = value; });
        EXPECT_TRUE(waitFor(answer));
        return answer.value_or(nullptr);
    }

    // Calls getAlbumArt and waits for its completion; counts how often it ran.
    std::optional<QImage> albumArt(int *calls)
    {
        // A flag of its own, since an empty image is a valid answer and could not tell "not yet"
        // from "no art".
        bool done = false;
        std::optional<QImage> image;
        bridge().getAlbumArt([&](const std::optional<QImage> &delivered) {
            ++*calls;
            image = delivered;
            done = true;
        });
        EXPECT_TRUE(EventWait::until([&] { return done; }, kPageTimeoutMs));
        // Runs what is still queued after the first completion, so that a second one would show in
        // *calls.
        EventWait::drainPosted();
        return image;
    }

    // Replaces the whole content of the info block, so each call defines the complete list of art
    // elements in it.
    void setArt(const QString &html) { setHtml("body > div.info", html); }

    // Downloads of `path` by the bridge; the page's own loads of the image (with the web view's
    // user agent) are not counted.
    qsizetype imageRequests(const QString &path)
    {
        qsizetype count = 0;
        for (const FakeHttpServer::Request &request : site().server().requests("GET", path)) {
            if (request.header("User-Agent") != QByteArray(PandoraController::kUserAgent))
                ++count;
        }
        return count;
    }
};

TEST_F(PandoraPageScriptsTest, ChangeVolumeMovesTheKnobByTheMapping)
{
    struct Case {
        int volume;
        QString left;
    };
    // The knob travels from 20 px to 102 px, 82 px for 100 steps, and the fraction is dropped: 33
    // gives 20 + 27.06, so 47 px, and 1 gives 20.82, still 20 px.
    for (const Case &test : {Case{50, "61px"}, Case{0, "20px"}, Case{100, "102px"}, Case{33, "47px"}, Case{1, "20px"}}) {
        SCOPED_TRACE(test.volume);
        // Clears the traces of the previous case: "block" below then has to come from this call,
        // and the click list holds this call's click alone.
        page(QStringLiteral("window.clicks = []; document.querySelector('.volumeBackground').style.display = 'none';"));
        bridge().changeVolume(test.volume);
        // The bridge takes over the new volume at once, without waiting for the page.
        EXPECT_EQ(bridge().lastVolume(), test.volume);
        EXPECT_EQ(page(QStringLiteral("document.querySelector('.volumeKnob').style.left;")).toString(), test.left);
        EXPECT_EQ(page(QStringLiteral("document.querySelector('.volumeBackground').style.display;")).toString(),
                  QStringLiteral("block"));
        EXPECT_EQ(pageClicks(), QStringList{QStringLiteral("knob")});
    }
}

TEST_F(PandoraPageScriptsTest, CurrentVolumeReadsTheKnob)
{
    struct Case {
        const char *left;
        int volume;
    };
    // The way back is (px - 20) * 100 / 82 with the fraction dropped: 47 px gives 32.9, so 32,
    // although volume 33 is what writes 47 px. Positions left of the range are not clamped: 0 px
    // gives -24.
    for (const Case &test : {Case{"61px", 50}, Case{"47px", 32}, Case{"20px", 0}, Case{"102px", 100}, Case{"0px", -24}}) {
        SCOPED_TRACE(test.left);
        page(QStringLiteral("document.querySelector('.volumeKnob').style.left = %1;").arg(literal(QLatin1String(test.left))));
        EXPECT_EQ(volume(), test.volume);
        // A successful reading also becomes the last volume, which later unreadable knobs fall
        // back to.
        EXPECT_EQ(bridge().lastVolume(), test.volume);
    }
    // Unreadable knobs give the last volume: a fraction of a pixel, no knob at all.
    bridge().changeVolume(80);
    // Volume 80 puts the knob at 85 px, which would read as 79, so an answer of 80 has to come
    // from the stored last volume.
    page(QStringLiteral("document.querySelector('.volumeKnob').style.left = '61.5px';"));
    EXPECT_EQ(volume(), 80);
    page(QStringLiteral("document.querySelector('.volumeKnob').remove();"));
    EXPECT_EQ(volume(), 80);

    // Signed out, the answer is the neutral 50, not the last volume.
    bridge().disconnectPandora();
    EXPECT_EQ(volume(), 50);
    EXPECT_EQ(bridge().lastVolume(), 80);
}

TEST_F(PandoraPageScriptsTest, TimesAreParsedFromTheProgressTexts)
{
    struct Case {
        QString elapsed;
        QString remaining;
        std::optional<qint64> position;
        std::optional<qint64> remainingSeconds;
        std::optional<qint64> duration;
    };
    // Minutes times 60 plus seconds: "3:07" is 3 * 60 + 7 = 187, and "-1:05" without its minus
    // sign is 65. The duration is the sum of both, 252, so it is missing as soon as either text
    // cannot be read.
    const Case cases[] = {
        {"3:07", "-1:05", 187, 65, 252},
        {"0:00", "-0:59", 0, 59, 59},
        {"1:02:03", "-1:00", 62, 60, 122}, // fields after the second are ignored
        {"", "-1:00", std::nullopt, 60, std::nullopt},
        {"307", "-1:00", std::nullopt, 60, std::nullopt},
        {"3:07", "", 187, std::nullopt, std::nullopt},
        {"3: 07", "-x:05", std::nullopt, std::nullopt, std::nullopt}, // nothing is trimmed
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(QString(test.elapsed + QLatin1Char('|') + test.remaining).toStdString());
        setHtml("div.progress div.elapsedTime", test.elapsed);
        setHtml("div.progress div.remainingTime", test.remaining);
        EXPECT_EQ(position(), test.position);
        EXPECT_EQ(remaining(), test.remainingSeconds);
        EXPECT_EQ(duration(), test.duration);
    }
    // Missing elements count as unreadable texts: the readings still complete, with nothing.
    page(QStringLiteral("document.querySelector('div.progress').remove();"));
    EXPECT_EQ(position(), std::nullopt);
    EXPECT_EQ(duration(), std::nullopt);
}

TEST_F(PandoraPageScriptsTest, PlayStateFollowsThePauseButtonDisplay)
{
    struct Case {
        const char *display;
        int playState;
    };
    // 0 stands for playing and needs exactly "block" on the pause button. Other values give 1,
    // even "inline", which would show the button too.
    for (const Case &test : {Case{"block", 0}, Case{"none", 1}, Case{"", 1}, Case{"inline", 1}}) {
        SCOPED_TRACE(test.display);
        // Sets the whole style attribute, so earlier inline styles are gone. The empty case leaves
        // a declaration without a value, which the browser ignores.
        page(QStringLiteral("document.querySelector('div#playbackControl div.pauseButton').setAttribute('style', 'display: ' + %1);")
                 .arg(literal(QLatin1String(test.display))));
        EXPECT_EQ(playState(), test.playState);
    }
    page(QStringLiteral("document.querySelector('div#playbackControl div.pauseButton').remove();"));
    EXPECT_EQ(playState(), 1);
}

TEST_F(PandoraPageScriptsTest, ClicksReachTheirControlsAndThumbsAreRead)
{
    EXPECT_EQ(thumbs(), 0);
    bridge().clickPlayButton();
    EXPECT_EQ(playState(), 0);
    bridge().clickPauseButton();
    EXPECT_EQ(playState(), 1);
    bridge().clickNextButton();
    bridge().clickThumbDownButton();
    EXPECT_EQ(thumbs(), 1);
    bridge().clickThumbUpButton();
    EXPECT_EQ(thumbs(), 2); // both marked: thumb up wins
    EXPECT_EQ(pageClicks(), QStringList({QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("skip"),
                                         QStringLiteral("thumbDown"), QStringLiteral("thumbUp")}));

    // Both marks are taken off first: a thumb-down mark left behind would still give 1. The
    // reading then has to cope with the missing thumb-up button and give 0.
    page(QStringLiteral("document.querySelector('div.thumbDownButton').classList.remove('indicator');"
                        "document.querySelector('div.thumbUpButton').classList.remove('indicator');"
                        "document.querySelector('div.thumbUpButton').remove();"));
    EXPECT_EQ(thumbs(), 0);
}

TEST_F(PandoraPageScriptsTest, CurrentTrackAndStationNameComeDecodedAsTheyShould)
{
    setHtml("a.songTitle", QStringLiteral("Rock &amp; Roll &lt;Live&gt;"));
    setHtml("a.artistSummary", QStringLiteral("Simon &amp; Garfunkel"));
    setHtml("a.albumTitle", QStringLiteral("&quot;Bookends&quot;"));
    const std::shared_ptr<Track> first = track();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), QStringLiteral("Rock & Roll <Live>"));
    EXPECT_EQ(first->artistName(), QStringLiteral("Simon & Garfunkel"));
    EXPECT_EQ(first->albumName(), QStringLiteral("\"Bookends\""));
    // Id, duration and number are fixed values, not readings of the page, so they say nothing
    // about the song. Its length comes from getDuration.
    EXPECT_EQ(first->id(), QStringLiteral("id"));
    EXPECT_EQ(first->sourceType(), ItemSourceType::Pandora);
    EXPECT_EQ(first->duration(), 1);
    EXPECT_EQ(first->number(), 1);
    EXPECT_FALSE(first->isExplicit());
    // first still owns its object, so a new track cannot be given the same address and the
    // comparison means what it says.
    EXPECT_NE(track().get(), first.get()); // a new track on every call

    // The station title is taken as it stands, entities and all.
    page(QStringLiteral("document.querySelector('div.stationListItem.selected div.stationNameText').title = 'Tom &amp; Jerry';"));
    // The title property takes its string without parsing markup, so the page really holds "&amp;"
    // here. A decoded name would no longer match the title attribute by which playStation finds
    // its entry.
    std::optional<std::optional<QString>> station;
    bridge().getStationName([&](const std::optional<QString> &name) { station = name; });
    ASSERT_TRUE(waitFor(station));
    EXPECT_EQ(*station, QStringLiteral("Tom &amp; Jerry"));

    page(QStringLiteral("document.querySelector('a.albumTitle').remove();"));
    // One missing field is enough to give no track, rather than a track with an empty album.
    EXPECT_EQ(track(), nullptr);
}

TEST_F(PandoraPageScriptsTest, AlbumArtIsDownloadedOncePerAddress)
{
    int calls = 0;
    // Only the placeholder: nothing, and the last address stays unset.
    EXPECT_EQ(albumArt(&calls), std::nullopt);
    EXPECT_EQ(bridge().lastAlbumArtURL(), std::nullopt);

    // A non-image art element and an image without src are passed over.
    setArt(QStringLiteral("<div class='art'></div><img class='art'><img class='art' src='/img/art-1.png'>"));
    const std::optional<QImage> red = albumArt(&calls);
    ASSERT_TRUE(red.has_value());
    EXPECT_EQ(red->pixelColor(0, 0), QColor(Qt::red));
    // The src is relative, but the address is kept in full, resolved against the page.
    EXPECT_EQ(bridge().lastAlbumArtURL(), siteUrl(QStringLiteral("/img/art-1.png")));

    // The same address again: nothing, and no second download.
    EXPECT_EQ(albumArt(&calls), std::nullopt);
    // A caller that polls therefore gets a picture once, and nothing more until the address
    // changes.
    EXPECT_EQ(imageRequests(QStringLiteral("/img/art-1.png")), 1);

    setArt(QStringLiteral("<img class='art' src='/img/art-2.png'>"));
    const std::optional<QImage> blue = albumArt(&calls);
    ASSERT_TRUE(blue.has_value());
    EXPECT_EQ(blue->pixelColor(0, 0), QColor(Qt::blue));

    // An image that does not decode: nothing, and it is not fetched again.
    setArt(QStringLiteral("<img class='art' src='/img/broken.png'>"));
    EXPECT_EQ(albumArt(&calls), std::nullopt);
    EXPECT_EQ(albumArt(&calls), std::nullopt);
    // The address is noted even though decoding failed. Otherwise each poll would download the
    // same broken file again.
    EXPECT_EQ(imageRequests(QStringLiteral("/img/broken.png")), 1);

    // The placeholder first in the list: nothing, and the last address is kept.
    setArt(QStringLiteral("<img class='art' src='/img/no_album_art.png'><img class='art' src='/img/art-1.png'>"));
    // The usable second image is not tried as a substitute.
    EXPECT_EQ(albumArt(&calls), std::nullopt);
    EXPECT_EQ(bridge().lastAlbumArtURL(), siteUrl(QStringLiteral("/img/broken.png")));
    // Seven calls, seven completions: a call completes once, also when it has nothing to deliver.
    EXPECT_EQ(calls, 7);
}

TEST_F(PandoraPageScriptsTest, ArtBeyondTheDecoderBoundsIsRefused)
{
    // A picture whose pixels take more memory than the decoder allows any downloaded picture
    // (a small file: one colour compresses well), and one within the bounds.
    const QSize huge(4200, 4200);
    // 4200 * 4200 pixels at 4 bytes are 70,560,000 bytes, a little over 67 MB of 1024 * 1024. This
    // stops the test if a raised limit would let the picture in.
    ASSERT_GT(qint64(huge.width()) * huge.height() * 4, qint64(EmbeddedArtwork::kAllocationLimitMB) * 1024 * 1024);
    const QByteArray hugeBytes = pngOfSize(huge, Qt::red);
    // The file has to stay under the limit for bytes, or the refusal could come from that limit
    // instead of the decoder's.
    ASSERT_LT(hugeBytes.size(), EmbeddedArtwork::kMaxPictureBytes);
    site().server().on("GET", QStringLiteral("/img/huge.png"), FakeHttpServer::Reply::text(hugeBytes, 200, "image/png"));

    int calls = 0;
    setArt(QStringLiteral("<img class='art' src='/img/huge.png'>"));
    EXPECT_EQ(albumArt(&calls), std::nullopt);
    // The picture was fetched, so the refusal came after the download.
    EXPECT_EQ(imageRequests(QStringLiteral("/img/huge.png")), 1);

    setArt(QStringLiteral("<img class='art' src='/img/art-2.png'>"));
    const std::optional<QImage> blue = albumArt(&calls);
    ASSERT_TRUE(blue.has_value());
    EXPECT_EQ(blue->pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(PandoraPageScriptsTest, PlaceholderByItsPlainAddressIsNoArtWhenTheSiteIsEncrypted)
{
    // The same site named by its https address, as the shipped program names it; the page
    // still gives the placeholder's plain http address.
    const QByteArray siteHost = qgetenv("TROVINE_HOST_PANDORA");
    // The variable belongs to the whole process; without the guard, tests that run later would
    // inherit the https address.
    const auto restoreHost = qScopeGuard([&siteHost] { qputenv("TROVINE_HOST_PANDORA", siteHost); });
    QUrl encrypted = site().baseUrl();
    // Host and port stay the same, so a plain comparison of full addresses would miss the
    // placeholder on account of the scheme alone.
    encrypted.setScheme(QStringLiteral("https"));
    qputenv("TROVINE_HOST_PANDORA", encrypted.toString().toUtf8());

    setArt(QStringLiteral("<img class='art' src='%1'><img class='art' src='%2'>")
               .arg(siteUrl(QStringLiteral("/img/no_album_art.png")), siteUrl(QStringLiteral("/img/art-1.png"))));
    int calls = 0;
    EXPECT_EQ(albumArt(&calls), std::nullopt);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bridge().lastAlbumArtURL(), std::nullopt);
    EXPECT_EQ(imageRequests(QStringLiteral("/img/no_album_art.png")), 0);
    EXPECT_EQ(imageRequests(QStringLiteral("/img/art-1.png")), 0);
}

TEST_F(PandoraPageScriptsTest, PlayItemAndPlayStationPassQuotedIdsUnchanged)
{
    const QString musicId = QStringLiteral("R'1\\2\"3\n4");
    bridge().playItem(PandoraItem(musicId, QStringLiteral("Artist")));
    // The launch goes out at once; the click on play follows after kPlayDelayMs.
    EXPECT_EQ(page(QStringLiteral("window.launched;")).toStringList(), QStringList{musicId});
    EXPECT_TRUE(pageClicks().isEmpty());
    m_clock.advance(PandoraController::kPlayDelayMs);
    EXPECT_EQ(pageClicks(), QStringList{QStringLiteral("play")});
    // Five seconds after the call the station list is read again.
    m_notifications.clear();
    // The reload delay runs from the playItem call, not from the click on play, so the part
    // already spent is subtracted.
    m_clock.advance(PandoraController::kStationReloadDelayMs - PandoraController::kPlayDelayMs);
    page(QStringLiteral("1;"));
    EXPECT_TRUE(EventWait::until([&] {
        return m_notifications.count(QLatin1String(PandoraController::kSavedStationsUpdatedNotification)) == 1;
    }, kPageTimeoutMs));

    // A station is played by clicking the entry whose title matches, so these titles pass through
    // a CSS string and then a script string.
    for (const QString &title : {QStringLiteral("Say \"Hi\" \\ Radio"), QStringLiteral("Zed's Radio")}) {
        SCOPED_TRACE(title.toStdString());
        page(QStringLiteral("window.clicks = [];"));
        bridge().playStation(PandoraItem(title, title));
        EXPECT_EQ(pageClicks(), QStringList{QStringLiteral("station:") + title});
        m_clock.advance(PandoraController::kPlayDelayMs);
        EXPECT_EQ(pageClicks(), QStringList({QStringLiteral("station:") + title, QStringLiteral("play")}));
    }
}

TEST_F(PandoraPageScriptsTest, SignedOutTheScriptsLeaveThePageAlone)
{
    bridge().disconnectPandora();
    ASSERT_TRUE(waitForState(PandoraLoginState::Ready));
    ASSERT_TRUE(waitForMainFrameLoaded());
    // Counted once the sign-in page has settled, so timers started by the sign-out itself are
    // already in the number.
    const int pending = m_clock.pendingCount();
    bridge().playItem(PandoraItem(QStringLiteral("R1"), QStringLiteral("Artist")));
    bridge().playStation(PandoraItem(QStringLiteral("S"), QStringLiteral("S")));
    bridge().changeVolume(10);
    EXPECT_EQ(m_clock.pendingCount(), pending); // no delayed click, no reload
    // Had changeVolume noted the 10 while signed out, it would show here.
    EXPECT_EQ(bridge().lastVolume(), 50);
    EXPECT_EQ(playState(), 1);
    EXPECT_EQ(thumbs(), 0);
    EXPECT_EQ(position(), std::nullopt);
    EXPECT_EQ(track(), nullptr);
}

} // namespace
