#include "players/PandoraController.h"

#include "model/StringHelpers.h"
#include "model/Track.h"
#include "platform/Alerts.h"
#include "platform/EmbeddedArtwork.h"
#include "platform/Http.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "platform/WebView.h"
#include "platform/WebViewWindow.h"
#include "players/PandoraControllerDelegate.h"
#include "players/PandoraScripts.h"
#include "players/PlayersLogging.h"
#include "remote/RemoteAction.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"

#include <QImage>
#include <algorithm>

namespace {

QString siteAddress(const char *path)
{
    return ServiceHosts::url(ServiceHost::Pandora, QLatin1String(path)).toString(QUrl::FullyEncoded);
}

// The letters of a name without their accents: canonical decomposition with the combining
// marks dropped.
QString baseLetters(const QString &name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString base;
    base.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            base += c;
    }
    return base;
}

bool isPlainAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString PandoraController::sitePrefix()
{
    return ServiceHosts::baseUrl(ServiceHost::Pandora).toString(QUrl::FullyEncoded);
}

QString PandoraController::kPandoraSignInURL()
{
    return siteAddress(PandoraScripts::kSignInPath);
}

namespace {
PandoraController *g_sharedBridge = nullptr;
}

PandoraController &PandoraController::sharedController()
{
    static PandoraController *const instance = [] {
        Q_ASSERT(MainThread::isMainThread());
        g_sharedBridge = new PandoraController(
            WebViewWindow::create(QStringLiteral("Pandora"), QStringLiteral("Pandora")), Keychain::standard());
        return g_sharedBridge;
    }();
    return *instance;
}

PandoraController *PandoraController::sharedControllerIfMade()
{
    return g_sharedBridge;
}

PandoraController::PandoraController(std::unique_ptr<WebViewWindow> window, Keychain &keychain, QObject *parent)
    : QObject(parent)
    , m_window(std::move(window))
    , m_keychain(keychain)
{
    addWebView();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(SocketController::kServerConnectionChangedNotification),
                       [this](const Notification &) { serverConnectionChanged(); });
    center.addObserver(this, QLatin1String(kShowPandowWindowNotification),
                       [this](const Notification &) { showPandowWindow(); });
}

PandoraController::~PandoraController()
{
    killAllTimers();
    m_delegate = nullptr;
    // The view goes before the window that made it.
    m_webView.reset();
    m_window.reset();
}

// ---- State and credentials ---------------------------------------------------------------

PandoraControllerDelegate *PandoraController::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void PandoraController::setDelegate(PandoraControllerDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

std::optional<QString> PandoraController::username() const
{
    const QVariant value = UserDefaults::standard().object(QLatin1String(kUserNameDefaultsKey));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void PandoraController::password(std::function<void(const std::optional<QString> &)> completion) const
{
    const std::optional<QString> account = username();
    if (!account) {
        completion(std::nullopt);
        return;
    }
    m_keychain.readPassword(QLatin1String(kPandoraKeychainServiceName), *account,
                            [completion = std::move(completion)](const std::optional<QString> &password,
                                                                 Keychain::Status) { completion(password); });
}

bool PandoraController::isWindowVisible() const
{
    return m_window && m_window->isWindowVisible();
}

void PandoraController::setLoginState(PandoraLoginState state)
{
    m_loginState = state;
    if (PandoraControllerDelegate *target = delegate())
        target->pandoraControllerLoginStateChanged();
    NotificationCenter::defaultCenter().post(QLatin1String(kLoginStateChangedNotification));
}

// ---- The web view --------------------------------------------------------------------------

void PandoraController::addWebView()
{
    if (!m_window)
        return;
    m_webView = m_window->addWebView(QSize(1000, 1000));
    ++m_webViewGeneration;
    if (!m_webView)
        return;
    m_webView->setCustomUserAgent(QLatin1String(kUserAgent));
    connect(m_webView.get(), &WebView::frameLoadFinished, this, &PandoraController::frameLoadFinished);
}

void PandoraController::evaluate(const QString &script, std::function<void(const QVariant &)> completion)
{
    if (!m_webView) {
        if (completion)
            completion(QVariant());
        return;
    }
    if (!completion) {
        m_webView->evaluateScript(script);
        return;
    }
    QPointer<PandoraController> guard(this);
    m_webView->evaluateScript(script, [guard, completion = std::move(completion)](const QVariant &result) {
        if (guard)
            completion(result);
    });
}

void PandoraController::prepareForLogIn()
{
    const QUrl url(kPandoraSignInURL(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !m_webView)
        return;
    m_webView->load(url, WebView::CachePolicy::ReloadIgnoringCache, kSignInLoadTimeoutMs);
}

void PandoraController::showPandowWindow()
{
    if (m_window)
        m_window->showWindow();
}

void PandoraController::frameLoadFinished(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return;
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!address.startsWith(sitePrefix()))
        return;
    if (address.startsWith(siteAddress(PandoraScripts::kRetargetActiveCounterPath))
        || address.startsWith(siteAddress(PandoraScripts::kExistingListenerCounterPath))) {
        killLoginErrorTimer();
        loggedIn();
        return;
    }
    if (address.startsWith(siteAddress(PandoraScripts::kSignedOutCounterPath))) {
        killLoginErrorTimer();
        return;
    }
    if (address.startsWith(kPandoraSignInURL())) {
        setLoginState(PandoraLoginState::Ready);
        if (!m_firstConnect || !username())
            return;
        QPointer<PandoraController> guard(this);
        password([guard](const std::optional<QString> &password) {
            if (!guard || !password || !guard->m_firstConnect || !guard->username())
                return;
            guard->m_firstConnect = false;
            MainThread::after(kAutomaticSignInDelayMs, guard, [guard] {
                if (guard)
                    guard->automaticSignIn();
            });
        });
    }
}

void PandoraController::automaticSignIn()
{
    const std::optional<QString> userName = username();
    if (!userName)
        return;
    QPointer<PandoraController> guard(this);
    password([guard, userName](const std::optional<QString> &password) {
        if (guard && password && guard->username() == userName)
            guard->attemptLogin(*userName, *password);
    });
}

void PandoraController::attemptLogin(const QString &userName, const QString &password)
{
    if (m_loginState != PandoraLoginState::Ready)
        return;
    setLoginState(PandoraLoginState::Attempting);
    m_attemptUserName = userName;
    m_attemptPassword = password;
    // The engine runs scripts of one page in the order sent.
    evaluate(PandoraScripts::fillEmailScript(userName));
    evaluate(PandoraScripts::fillPasswordScript(password));
    evaluate(QLatin1String(PandoraScripts::kSubmitSignIn));
    scheduleLoginErrorCheck();
    scheduleTimeOutTimer();
}

void PandoraController::checkForLoginErrors()
{
    const quint64 generation = m_errorCheckGeneration;
    QPointer<PandoraController> guard(this);
    evaluate(QLatin1String(PandoraScripts::kErrorDialogTexts), [guard, generation](const QVariant &result) {
        if (!guard)
            return;
        if (const std::optional<QStringList> texts = PandoraScripts::textsOfList(result)) {
            guard->finishErrorCheck(generation, *texts);
            return;
        }
        // Only when the dialog could not be read at all: is the no-audio notice showing?
        guard->evaluate(QLatin1String(PandoraScripts::kNoAudioShowing), [guard, generation](const QVariant &showing) {
            if (!guard)
                return;
            QStringList texts;
            if (PandoraScripts::truthResult(showing) == true)
                texts.append(QLatin1String(kNoAudioMessage));
            guard->finishErrorCheck(generation, texts);
        });
    });
}

void PandoraController::finishErrorCheck(quint64 generation, const QStringList &texts)
{
    // A counter page, a time-out or a disconnect came while the page was being read.
    if (generation != m_errorCheckGeneration)
        return;
    if (m_webView && m_webView->isLoading()) {
        scheduleLoginErrorCheck();
        return;
    }
    const QString message = texts.isEmpty() ? QLatin1String(kDefaultLoginFailedMessage) : texts.join(QStringLiteral(", "));
    if (PandoraControllerDelegate *target = delegate())
        target->pandoraControllerLoginFailed(message);
    setLoginState(m_loginState == PandoraLoginState::Attempting ? PandoraLoginState::Ready
                                                                 : PandoraLoginState::Disconnected);
}

void PandoraController::checkTimeout()
{
    if (m_loginState != PandoraLoginState::Attempting)
        return;
    killLoginErrorTimer();
    setLoginState(PandoraLoginState::Disconnected);
    prepareForLogIn();
}

void PandoraController::loggedIn()
{
    if (m_loginState != PandoraLoginState::Connected) {
        m_readings = Readings();
        schedulePauseTimer();
    }
    killTimeOutTimer();
    setLoginState(PandoraLoginState::Connected);
    if (PandoraControllerDelegate *target = delegate())
        target->pandoraControllerLoginSucceeded();
    storeCredentials();
}

void PandoraController::storeCredentials()
{
    // A player signed in by cookies kept from an earlier run had no attempt in this run: its
    // empty name must not replace the credentials saved then.
    if (m_attemptUserName.isEmpty())
        return;
    QPointer<PandoraController> guard(this);
    m_keychain.writePassword(QLatin1String(kPandoraKeychainServiceName), m_attemptUserName, m_attemptPassword,
                             [guard](Keychain::Status status) {
                                 if (!guard || status != Keychain::Status::Unavailable
                                     || guard->m_toldKeychainUnavailable)
                                     return;
                                 guard->m_toldKeychainUnavailable = true;
                                 Alerts::show(QStringLiteral("Pandora Password Not Saved"),
                                              QStringLiteral("No keyring is available on this desktop, so Trovine did not "
                                                             "save your Pandora password. You will have to sign in again "
                                                             "the next time you start Trovine."));
                             });
    UserDefaults::standard().setString(QLatin1String(kUserNameDefaultsKey), m_attemptUserName);
}

void PandoraController::disconnectPandora()
{
    m_webView.reset();
    addWebView();
    m_savedStations.clear();
    setLoginState(PandoraLoginState::Disconnected);
    killLoginErrorTimer();
    killTimeOutTimer();
    prepareForLogIn();
    if (SearchController::sharedController().isRemote())
        fetchStations();
}

void PandoraController::serverConnectionChanged()
{
    fetchStations();
}

// ---- Timers --------------------------------------------------------------------------------

void PandoraController::scheduleLoginErrorCheck()
{
    killLoginErrorTimer();
    m_errorTimer.start(kErrorTimeIntervalMs, false, this, [this] { checkForLoginErrors(); });
}

void PandoraController::killLoginErrorTimer()
{
    ++m_errorCheckGeneration;
    m_errorTimer.stop();
}

void PandoraController::schedulePauseTimer()
{
    killPauseTimer();
    MainThread::after(kPauseSequenceMs, this, [this] {
        killPauseTimer();
        fetchStations();
    });
    m_pauseTimer.start(kPauseTimeIntervalMs, true, this, [this] { connectPauser(); });
}

void PandoraController::scheduleTimeOutTimer()
{
    killTimeOutTimer();
    m_timeOutTimer.start(kTimeOutIntervalMs, false, this, [this] { checkTimeout(); });
}

void PandoraController::connectPauser()
{
    if (m_loginState == PandoraLoginState::Connected)
        evaluate(QLatin1String(PandoraScripts::kClickPause));
}

void PandoraController::killPauseTimer()
{
    m_pauseTimer.stop();
}

void PandoraController::killTimeOutTimer()
{
    m_timeOutTimer.stop();
}

void PandoraController::killAllTimers()
{
    killLoginErrorTimer();
    killPauseTimer();
    killTimeOutTimer();
}

// ---- Page scripts --------------------------------------------------------------------------

void PandoraController::clickThumbUpButton()
{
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
    m_lastVolume = volume;
    ++m_volumeChanges;
}

void PandoraController::currentVolume(std::function<void(int)> completion)
{
    if (!pandoraReady()) {
        completion(50);
        return;
    }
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

void PandoraController::getDuration(std::function<void(std::optional<qint64>)> completion)
{
    QPointer<PandoraController> guard(this);
    getRemaining([guard, completion = std::move(completion)](std::optional<qint64> remaining) {
        if (!guard)
            return;
        guard->getPosition([remaining, completion](std::optional<qint64> elapsed) {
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
                m_readings.songTitle = StringHelpers::htmlDecoded(*title);
                m_readings.artistName = StringHelpers::htmlDecoded(*artist);
                m_readings.albumTitle = StringHelpers::htmlDecoded(*album);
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
    m_webView->evaluateScript(QLatin1String(PandoraScripts::kArtImageSources), [guard, completion](const QVariant &result) {
        const std::optional<QVariantList> sources = PandoraScripts::listResult(result);
        if (!guard || !sources || sources->isEmpty()) {
            completion(std::nullopt);
            return;
        }
        guard->walkArtImages(*sources, 0, completion);
    });
}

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
        if (*source == placeholder || *source == plainPlaceholderAddress || *source == m_lastAlbumArtURL) {
            completion(std::nullopt);
            return;
        }
        m_lastAlbumArtURL = *source;
        const QUrl url(*source, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            continue;
        // Downloaded and decoded off the main thread; the answer comes back to it. A failed
        // download is not retried: the address is already the last one chosen.
        GlobalQueue::async([url, completion] {
            const HttpResponse response = Http::sendSync(HttpRequest::get(url, kAlbumArtTimeoutMs));
            std::optional<QImage> image;
            if (response.ok()) {
                // The page names the picture: outside input, decoded within the same bounds as
                // every other downloaded picture.
                const QImage decoded = EmbeddedArtwork::decode(response.body);
                if (!decoded.isNull())
                    image = decoded;
            }
            MainThread::post([completion, image] { completion(image); });
        });
        return;
    }
    completion(std::nullopt);
}

void PandoraController::playItem(const PandoraItem &item)
{
    if (!pandoraReady())
        return;
    evaluate(PandoraScripts::playItemScript(item.id()));
    MainThread::after(kPlayDelayMs, this, [this] { clickPlayButton(); });
    // Launching a search result makes a new station in the user's list.
    MainThread::after(kStationReloadDelayMs, this, [this] { fetchStations(); });
}

void PandoraController::playStation(const PandoraItem &item)
{
    if (!pandoraReady())
        return;
    evaluate(PandoraScripts::playStationScript(item.id()));
    MainThread::after(kPlayDelayMs, this, [this] { clickPlayButton(); });
}

void PandoraController::refreshReadings()
{
    if (!pandoraReady() || m_refreshingReadings)
        return;
    m_refreshingReadings = true;
    const quint64 volumeChanges = m_volumeChanges;
    evaluate(PandoraScripts::playerReadingsScript(), [this, volumeChanges](const QVariant &result) {
        m_refreshingReadings = false;
        const QVariantMap values = result.typeId() == QMetaType::QVariantMap ? result.toMap() : QVariantMap();
        const auto value = [&values](const char *key) { return values.value(QLatin1String(key)); };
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
        if (song && artist && album) {
            readings.songTitle = StringHelpers::htmlDecoded(*song);
            readings.artistName = StringHelpers::htmlDecoded(*artist);
            readings.albumTitle = StringHelpers::htmlDecoded(*album);
        }
        readings.stationName = PandoraScripts::textResult(value("station"));
        const std::optional<int> volume
            = PandoraScripts::volumeFromKnob(value("knob"), kVolumeMinPosition, kVolumeMaxPosition);
        if (volume && volumeChanges == m_volumeChanges)
            m_lastVolume = *volume;
        m_readings = readings;
        emit readingsRefreshed();
    });
}

// ---- Stations ------------------------------------------------------------------------------

QString PandoraController::trimmedStationName(const QString &title)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = title.size();
    while (start < end && isBlank(title.at(start)))
        ++start;
    while (end > start && isBlank(title.at(end - 1)))
        --end;
    return title.mid(start, end - start);
}

bool PandoraController::stationNameLess(const QString &a, const QString &b)
{
    // One key for every name, (letters without accents, the name itself), both compared code
    // point by code point: a plain ASCII name is its own first key, so ASCII names keep byte
    // order, and since every pair is compared the same way there is no cycle between byte
    // order and a collation.
    if (isPlainAscii(a) && isPlainAscii(b))
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    const int byBase = QString::compare(baseLetters(a), baseLetters(b), Qt::CaseSensitive);
    if (byBase != 0)
        return byBase < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void PandoraController::setSavedStations(QList<PandoraItemPtr> stations)
{
    m_savedStations = std::move(stations);
    m_stationSortType.reset();
    m_stationSortDirection.reset();
}

void PandoraController::sortStations(SortType type)
{
    if (type == SortType::Name) {
        bool ascending = true;
        if (m_stationSortType == SortType::Name && m_stationSortDirection == SortDirection::AZ)
            ascending = false;
        m_stationSortDirection = ascending ? SortDirection::AZ : SortDirection::ZA;
        std::stable_sort(m_savedStations.begin(), m_savedStations.end(),
                         [ascending](const PandoraItemPtr &a, const PandoraItemPtr &b) {
                             return ascending ? stationNameLess(a->name(), b->name())
                                              : stationNameLess(b->name(), a->name());
                         });
    }
    m_stationSortType = type;
    NotificationCenter::defaultCenter().post(QLatin1String(kSavedStationsUpdatedNotification));
}

void PandoraController::fetchStations()
{
    const bool remote = SearchController::sharedController().isRemote();
    if (remote || !pandoraReady()) {
        setSavedStations({});
        if (remote)
            SocketController::sharedController().sendMessageToHost(
                RemoteActions::rawValue(RemoteAction::requestBroadcast),
                QVariantMap{{QStringLiteral("Need"), QStringLiteral("Stations")}});
        return;
    }
    const quint64 generation = m_webViewGeneration;
    evaluate(QLatin1String(PandoraScripts::kStationTitles), [this, generation](const QVariant &result) {
        // The view that was read has been replaced (a sign-out): its list is no one's.
        if (generation != m_webViewGeneration)
            return;
        QList<PandoraItemPtr> stations;
        for (const QString &title : PandoraScripts::textsOfList(result).value_or(QStringList()))
            stations.append(std::make_shared<PandoraItem>(title, trimmedStationName(title)));
        setSavedStations(stations);
        NotificationCenter::defaultCenter().post(QLatin1String(kSavedStationsUpdatedNotification));
        if (!m_savedStations.isEmpty())
            broadcastPandoraStations();
    });
}

void PandoraController::broadcastPandoraStations(const std::optional<LinkClient> &client)
{
    QVariantList dictionaries;
    for (const PandoraItemPtr &station : std::as_const(m_savedStations))
        dictionaries.append(station->itemToDictionary());
    SocketController::sharedController().broadcastMessage(RemoteActions::rawValue(RemoteAction::pandoraStationsChanged),
                                                          QVariantMap{{QStringLiteral("stations"), dictionaries}},
                                                          client);
}

void PandoraController::updateRemoteStations(const QVariantList &stations)
{
    QList<PandoraItemPtr> items;
    for (const QVariant &station : stations) {
        if (station.typeId() != QMetaType::QVariantMap)
            continue;
        if (PandoraItemPtr item = PandoraItem::fromDictionary(station.toMap()))
            items.append(item);
    }
    setSavedStations(items);
    NotificationCenter::defaultCenter().post(QLatin1String(kSavedStationsUpdatedNotification));
}
