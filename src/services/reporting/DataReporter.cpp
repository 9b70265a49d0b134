/*
 * Turns events into JSON posts and holds the last track for a few seconds, so that the same object
 * reported again is recognised as a repeat. reportStartedTrack() remembers the track, passes an
 * early start to LastFMController and then, if data collection is on, to report(). report() emits
 * eventReady() and hands the data to postDictionary(), which adds the device id and the time and
 * sends the record. Changes of the remembered track go through setCurrentTrack(), which keeps the
 * reset timer in step.
 */
#include "services/reporting/DataReporter.h"

#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/Http.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "services/lastfm/LastFMController.h"
#include "services/reporting/IDFetcher.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// The device id: this application's machine id, else the random id the shell registered for
// this launch, else none.
std::optional<QString> readDeviceID()
{
    if (std::optional<QString> id = IDFetcher::getMACAddressDisplayString())
        return id;
    const QVariant randomID = UserDefaults::standard().object(QLatin1String(DataReporter::kRandomIDKey));
    // A value of another type counts as no id; toString() alone would turn a stored number into
    // text.
    if (randomID.metaType().id() == QMetaType::QString)
        return randomID.toString();
    return std::nullopt;
}

// Only texts and finite numbers go into an event; anything else JSON cannot carry as it is
// (NaN, infinities, nested or unknown values), and such an event is dropped whole.
bool writableAsJson(const QVariantMap &data)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QVariant &value = it.value();
        switch (value.metaType().id()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            // Qt's JSON writer would put null in place of a NaN or an infinity.
            if (!std::isfinite(value.toDouble()))
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

DataReporter &DataReporter::sharedReporter()
{
    static DataReporter *const instance = [] {
        auto *reporter = new DataReporter;
        // The first use may come from any thread. The move is made here because an object can only
        // be pushed away by the thread it belongs to, which is still the creating one.
        if (QCoreApplication *app = QCoreApplication::instance())
            reporter->moveToThread(app->thread());
        return reporter;
    }();
    return *instance;
}

DataReporter::DataReporter(QObject *parent)
    : QObject(parent)
    , m_deviceID(readDeviceID())
    , m_urlString(ServiceHosts::url(ServiceHost::Usage, QLatin1String(kURLPath)))
{
}

DataReporter::~DataReporter()
{
    // The timer's callback captures this, so it must not fire once the reporter is gone.
    killResetTimer();
}

bool DataReporter::collectData()
{
    return UserDefaults::standard().holdsTrue(QLatin1String(SettingsKeys::kDataCollectionKey));
}

void DataReporter::postDictionary(const QVariantMap &data, const QString &method)
{
    if (!Http::isFetchable(m_urlString) || !m_deviceID)
        return;
    if (!writableAsJson(data))
        return;
    const QVariantMap item{
        {QStringLiteral("DeviceId"), *m_deviceID},
        {QStringLiteral("Timestamp"), QString::number(Scheduler::current().wallClockMs())},
        {QStringLiteral("method"), method},
        {QStringLiteral("data"), data},
    };
    const QVariantMap record{
        {QStringLiteral("operation"), QStringLiteral("create")},
        {QStringLiteral("TableName"), QStringLiteral("Trovine")},
        {QStringLiteral("Item"), item},
    };

    HttpRequest request;
    request.url = m_urlString;
    request.method = "POST";
    request.headers = {{"Accept", "application/json"}, {"Content-type", "application/json"}};
    request.body = QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Indented);
    request.timeoutMs = kRequestTimeoutMs;
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringCache;
    // Fire and forget: whatever comes back changes nothing.
    Http::send(request, this, [](const HttpResponse &) {});
}

void DataReporter::report(const QString &method, const QVariantMap &data)
{
    // Listeners hear of the event even if postDictionary() then drops it, for example for lack of
    // a device id.
    emit eventReady(method, data);
    postDictionary(data, method);
}

void DataReporter::setCurrentTrack(const std::shared_ptr<Track> &track)
{
    m_currentTrack = track;
    // Stopping first makes the interval count from the latest call: with one track set at 0 s and
    // another at 4 s, the second is held until 9 s. With no track the timer stays stopped, so the
    // call from resetCurrentTrack() does not start a new round.
    killResetTimer();
    if (track)
        startResetTimer();
}

void DataReporter::startResetTimer()
{
    m_resetTimer.start(kResetIntervalMs, false, this, [this] { resetCurrentTrack(); });
}

void DataReporter::killResetTimer()
{
    m_resetTimer.stop();
}

void DataReporter::resetCurrentTrack()
{
    setCurrentTrack(nullptr);
}

void DataReporter::reportStartedTrack(const std::shared_ptr<Track> &track, qint64 position)
{
    // The very object remembered is a repeat: not even the reset timer starts again.
    if (!track || m_currentTrack == track)
        return;
    // Remembered before the position test, so a late start is known too: at position 4 the track
    // is stored but goes no further, while position 3 still passes.
    setCurrentTrack(track);
    if (position > kMinimumReportPosition)
        return;
    // Last.fm hears of the start whatever "Data Collection" says.
    LastFMController::sharedController().startedPlayingTrack(track);
    if (!collectData())
        return;
    report(QStringLiteral("track_started"), {
                                                {QStringLiteral("title"), track->name()},
                                                {QStringLiteral("artist"), track->artistName()},
                                                {QStringLiteral("album"), track->albumName()},
                                            });
}
