/*
 * Runs small scripts in the Pandora page and turns their answers into plain values through the
 * PandoraScripts helpers. The clicks send a script and await nothing, while the single readings
 * hand their value to a completion and, apart from the volume and the album art, store it in
 * m_readings. refreshReadings() asks for all the player's values in one script and replaces
 * m_readings as a whole. Readings that need several scripts start the next one inside the
 * completion of the one before. The sign-in state gates all of this except the "still listening"
 * press and the album art.
 */
#include "players/PandoraController.h"

#include "model/StringHelpers.h"
#include "model/Track.h"
#include "platform/EmbeddedArtwork.h"
#include "platform/Http.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/WebView.h"
#include "players/PandoraScripts.h"
#include "players/PlayersLogging.h"

#include <QImage>

// The operations on the Pandora page: its buttons, its volume knob, and the readings of the
// song, the station, the times and the album art that the Pandora player reports.

void PandoraController::clickThumbUpButton()
{
    // The press reports nothing back: m_readings.thumbType keeps its old value until the next
    // thumbType() or refreshReadings().
    if (pandoraReady())
        evaluate(QLatin1String(PandoraScripts::kClickThumbUp));
}

void PandoraController::clickThumbDownButton()
{
    if (pandoraReady())
        evaluate(QLatin1String(PandoraScripts::kClickThumbDown));
}

void PandoraController::clickPlayButton()
{
    if (pandoraReady())
        evaluate(QLatin1String(PandoraScripts::kClickPlay));
}

void PandoraController::clickPauseButton()
{
    if (pandoraReady())
        evaluate(QLatin1String(PandoraScripts::kClickPause));
}

void PandoraController::clickNextButton()
{
    if (pandoraReady())
        evaluate(QLatin1String(PandoraScripts::kClickSkip));
}

void PandoraController::clickStillListening()
{
    evaluate(QLatin1String(PandoraScripts::kClickStillListening));
}

void PandoraController::changeVolume(int volume)
{
    if (!pandoraReady())
        return;
    evaluate(PandoraScripts::changeVolumeScript(volume, kVolumeMinPosition, kVolumeMaxPosition));
    // Remembered at once, without waiting for the page, so a currentVolume() that finds the knob
    // unreadable already answers with the new value.
    m_lastVolume = volume;
    ++m_volumeChanges;
}

void PandoraController::currentVolume(std::function<void(int)> completion)
{
    if (!pandoraReady()) {
        completion(50);
        return;
    }
    // Taken before the script is sent, to tell on its answer whether changeVolume() ran in
    // between. Say the count is 4 here and changeVolume(70) makes it 5: the answer finds 4 against
    // 5 and leaves m_lastVolume at 70.
    const quint64 changes = m_volumeChanges;
    evaluate(QLatin1String(PandoraScripts::kKnobLeft),
             [this, changes, completion = std::move(completion)](const QVariant &result) {
                 const std::optional<int> volume
                     = PandoraScripts::volumeFromKnob(result, kVolumeMinPosition, kVolumeMaxPosition);
                 if (!volume) {
                     completion(m_lastVolume);
                     return;
                 }
                 if (changes == m_volumeChanges)
                     m_lastVolume = *volume;
                 // The caller gets the knob as it was read, even when that reading was too old to
                 // be remembered.
                 completion(*volume);
             });
}

void PandoraController::getPosition(std::function<void(std::optional<qint64>)> completion)
{
    if (!pandoraReady()) {
        completion(std::nullopt);
        return;
    }
    evaluate(QLatin1String(PandoraScripts::kElapsedTime), [this, completion = std::move(completion)](const QVariant &result) {
        // Stored even when it is none, so an earlier time does not outlive a reading that failed.
        m_readings.elapsed = PandoraScripts::secondsFromTimeText(result, false);
        completion(m_readings.elapsed);
    });
}

void PandoraController::getRemaining(std::function<void(std::optional<qint64>)> completion)
{
    if (!pandoraReady()) {
        completion(std::nullopt);
        return;
    }
    evaluate(QLatin1String(PandoraScripts::kRemainingTime), [this, completion = std::move(completion)](const QVariant &result) {
        m_readings.remaining = PandoraScripts::secondsFromTimeText(result, true);
        completion(m_readings.remaining);
    });
}

// Adds two readings made one after the other, for example 150 s remaining and 60 s elapsed for 210
// s. They are taken at different moments, so a clock tick between them can show in the sum: 150
// and then 61 gives 211. Both readings also refresh their fields in m_readings.
void PandoraController::getDuration(std::function<void(std::optional<qint64>)> completion)
{
    QPointer<PandoraController> guard(this);
    getRemaining([guard, completion = std::move(completion)](std::optional<qint64> remaining) {
        // When the bridge is destroyed between the two readings, the completion is not called at
        // all.
        if (!guard)
            return;
        guard->getPosition([remaining, completion](std::optional<qint64> elapsed) {
            // A sign-in lost after the first reading ends here too, as getPosition() then answers
            // none.
            if (!remaining || !elapsed) {
                completion(std::nullopt);
                return;
            }
            completion(*remaining + *elapsed);
        });
    });
}

void PandoraController::getPlayState(std::function<void(int)> completion)
{
    if (!pandoraReady()) {
        completion(1);
        return;
    }
    evaluate(QLatin1String(PandoraScripts::kPauseButtonDisplay),
             [this, completion = std::move(completion)](const QVariant &result) {
                 m_readings.playState = PandoraScripts::playStateFromDisplay(result);
                 completion(m_readings.playState);
             });
}

void PandoraController::thumbType(std::function<void(int)> completion)
{
    if (!pandoraReady()) {
        completion(0);
        return;
    }
    evaluate(QLatin1String(PandoraScripts::kThumbUpMarked), [this, completion = std::move(completion)](const QVariant &up) {
        // Only a result equal to true counts as marked. Anything else moves on to the thumb-down
        // script, and when that does not give true either, the answer is 0. The second script is
        // spared when the thumb is up.
        if (PandoraScripts::truthResult(up) == true) {
            m_readings.thumbType = 2;
            completion(2);
            return;
        }
        evaluate(QLatin1String(PandoraScripts::kThumbDownMarked), [this, completion](const QVariant &down) {
            m_readings.thumbType = PandoraScripts::truthResult(down) == true ? 1 : 0;
            completion(m_readings.thumbType);
        });
    });
}

void PandoraController::getCurrentTrack(std::function<void(const std::shared_ptr<Track> &)> completion)
{
    if (!pandoraReady()) {
        completion(nullptr);
        return;
    }
    // Title, artist, album, in this order; the first unreadable one ends the chain.
    evaluate(QLatin1String(PandoraScripts::kSongTitle), [this, completion = std::move(completion)](const QVariant &song) {
        const std::optional<QString> title = PandoraScripts::textResult(song);
        if (!title) {
            completion(nullptr);
            return;
        }
        evaluate(QLatin1String(PandoraScripts::kArtistSummary), [this, completion, title](const QVariant &artistResult) {
            const std::optional<QString> artist = PandoraScripts::textResult(artistResult);
            if (!artist) {
                completion(nullptr);
                return;
            }
            evaluate(QLatin1String(PandoraScripts::kAlbumTitle), [this, completion, title, artist](const QVariant &albumResult) {
                const std::optional<QString> album = PandoraScripts::textResult(albumResult);
                if (!album) {
                    completion(nullptr);
                    return;
                }
                // The three texts are written together, once all are there. A chain that broke off
                // earlier leaves the previous song's texts in m_readings, whereas
                // refreshReadings() clears them in that case.
                m_readings.songTitle = StringHelpers::htmlDecoded(*title);
                m_readings.artistName = StringHelpers::htmlDecoded(*artist);
                m_readings.albumTitle = StringHelpers::htmlDecoded(*album);
                // Every track made here carries the same fixed id "id", so the id cannot tell two
                // songs apart. The album is passed before the artist, unlike the order in which
                // they were read.
                completion(Track::create(ItemSourceType::Pandora, QStringLiteral("id"), *m_readings.songTitle,
                                         *m_readings.albumTitle, *m_readings.artistName, 1, false, 1));
            });
        });
    });
}

void PandoraController::getStationName(std::function<void(const std::optional<QString> &)> completion)
{
    if (!pandoraReady()) {
        completion(std::nullopt);
        return;
    }
    evaluate(QLatin1String(PandoraScripts::kStationName), [this, completion = std::move(completion)](const QVariant &result) {
        m_readings.stationName = PandoraScripts::textResult(result);
        completion(m_readings.stationName);
    });
}

void PandoraController::getAlbumArt(const MusicPlayer::AlbumArtCompletion &completion)
{
    if (!m_webView) {
        completion(std::nullopt);
        return;
    }
    QPointer<PandoraController> guard(this);
    // Goes to the view directly instead of through evaluate(), so it needs its own guard. A bridge
    // destroyed in the meantime still leads to a completion with nothing, which keeps the promise
    // of exactly one answer.
    m_webView->evaluateScript(QLatin1String(PandoraScripts::kArtImageSources), [guard, completion](const QVariant &result) {
        const std::optional<QVariantList> sources = PandoraScripts::listResult(result);
        if (!guard || !sources || sources->isEmpty()) {
            completion(std::nullopt);
            return;
        }
        guard->walkArtImages(*sources, 0, completion);
    });
}

// Goes through the sources in page order until one decides the answer. Blank ones are skipped, the
// placeholder or the last chosen address ends the walk with nothing, and the first other usable
// address is downloaded. With a blank, the last chosen address and a new one, the answer is
// nothing: the walk stops at the second and does not reach the new one.
void PandoraController::walkArtImages(const QVariantList &sources, int index,
                                      const MusicPlayer::AlbumArtCompletion &completion)
{
    // The player is reached over HTTPS, but its pages may still name the placeholder by its
    // plain http address; both are the placeholder.
    const QString placeholder = siteAddress(PandoraScripts::kPlaceholderArtPath);
    QUrl plainPlaceholder(placeholder);
    plainPlaceholder.setScheme(QStringLiteral("http"));
    const QString plainPlaceholderAddress = plainPlaceholder.toString(QUrl::FullyEncoded);
    for (; index < sources.size(); ++index) {
        const std::optional<QString> source = PandoraScripts::textResult(sources.at(index));
        if (!source || source->isEmpty())
            continue;
        // While no address has been chosen yet, m_lastAlbumArtURL is empty and equals no source,
        // so the last comparison cannot stop the walk.
        if (*source == placeholder || *source == plainPlaceholderAddress || *source == m_lastAlbumArtURL) {
            completion(std::nullopt);
            return;
        }
        // Set before the download starts, so a second call made while it runs answers with nothing
        // instead of loading the same picture again. An address rejected just below is remembered
        // too, until a later source in the list replaces it.
        m_lastAlbumArtURL = *source;
        const QUrl url(*source, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            continue;
        // Downloaded and decoded off the main thread; the answer comes back to it. A failed
        // download is not retried: the address is already the last one chosen.
        GlobalQueue::async([url, completion] {
            // Blocks the worker thread until the response or the time-out. The job holds only the
            // address and the completion and does not touch the bridge, so it can finish after the
            // bridge is gone.
            const HttpResponse response = Http::sendSync(HttpRequest::get(url, kAlbumArtTimeoutMs));
            std::optional<QImage> image;
            if (response.ok()) {
                // The page names the picture: outside input, decoded within the same bounds as
                // every other downloaded picture.
                const QImage decoded = EmbeddedArtwork::decode(response.body);
                // A picture that cannot be decoded becomes nothing, so the completion does not
                // receive a null image.
                if (!decoded.isNull())
                    image = decoded;
            }
            MainThread::post([completion, image] { completion(image); });
        });
        // The job now owes the answer; going on to the completion at the end would answer twice.
        return;
    }
    completion(std::nullopt);
}

void PandoraController::playItem(const PandoraItem &item)
{
    if (!pandoraReady())
        return;
    evaluate(PandoraScripts::playItemScript(item.id()));
    // The press comes 1 s after the launch script. clickPlayButton() looks at the state again at
    // that moment, so a sign-in lost in between makes it do nothing.
    MainThread::after(kPlayDelayMs, this, [this] { clickPlayButton(); });
    // Launching a search result makes a new station in the user's list.
    MainThread::after(kStationReloadDelayMs, this, [this] { fetchStations(); });
}

void PandoraController::playStation(const PandoraItem &item)
{
    if (!pandoraReady())
        return;
    // Unlike playItem(), this leaves the station list alone and only follows with the delayed
    // press on play.
    evaluate(PandoraScripts::playStationScript(item.id()));
    MainThread::after(kPlayDelayMs, this, [this] { clickPlayButton(); });
}

void PandoraController::refreshReadings()
{
    if (!pandoraReady() || m_refreshingReadings)
        return;
    // Cleared only in the completion below; until that has run, further requests return at the
    // check above.
    m_refreshingReadings = true;
    const quint64 volumeChanges = m_volumeChanges;
    evaluate(PandoraScripts::playerReadingsScript(), [this, volumeChanges](const QVariant &result) {
        m_refreshingReadings = false;
        // An answer that is not a map is treated as an empty one: every lookup then gives an
        // invalid QVariant, and the refresh still finishes and signals.
        const QVariantMap values = result.typeId() == QMetaType::QVariantMap ? result.toMap() : QVariantMap();
        const auto value = [&values](const char *key) { return values.value(QLatin1String(key)); };
        // Starts from the defaults, not from m_readings, so a value the page no longer shows does
        // not linger from the previous poll.
        Readings readings;
        readings.playState = PandoraScripts::playStateFromDisplay(value("pauseDisplay"));
        readings.elapsed = PandoraScripts::secondsFromTimeText(value("elapsed"), false);
        readings.remaining = PandoraScripts::secondsFromTimeText(value("remaining"), true);
        if (PandoraScripts::truthResult(value("thumbUp")) == true)
            readings.thumbType = 2;
        else if (PandoraScripts::truthResult(value("thumbDown")) == true)
            readings.thumbType = 1;
        const std::optional<QString> song = PandoraScripts::textResult(value("song"));
        const std::optional<QString> artist = PandoraScripts::textResult(value("artist"));
        const std::optional<QString> album = PandoraScripts::textResult(value("album"));
        // All three or none: a title without its artist or album is not reported, as in
        // getCurrentTrack().
        if (song && artist && album) {
            readings.songTitle = StringHelpers::htmlDecoded(*song);
            readings.artistName = StringHelpers::htmlDecoded(*artist);
            readings.albumTitle = StringHelpers::htmlDecoded(*album);
        }
        readings.stationName = PandoraScripts::textResult(value("station"));
        const std::optional<int> volume
            = PandoraScripts::volumeFromKnob(value("knob"), kVolumeMinPosition, kVolumeMaxPosition);
        // As in currentVolume(), a knob read before the latest volume change is not remembered.
        if (volume && volumeChanges == m_volumeChanges)
            m_lastVolume = *volume;
        // Replaced in one step and before the signal, so listeners find a complete set from one
        // script. This also overwrites whatever single readings stored while the script was on its
        // way.
        m_readings = readings;
        emit readingsRefreshed();
    });
}
