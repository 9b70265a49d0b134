#include "support/RecordingLaunchLink.h"

#include "app/AppDelegate.h"
#include "app/LastFMWindow.h"
#include "app/PanelViewController.h"
#include "app/PanelWindow.h"
#include "app/StatusItemView.h"
#include "model/Favorite.h"
#include "platform/ApplicationControl.h"
#include "platform/ManagedObjectContext.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsWindow.h"
#include "support/EventWait.h"
#include "support/ProbeProcess.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ShellFixture.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>

namespace {

class LaunchTest : public ShellFixture
{
protected:
    QString storePath() const { return xdg.dataHome() + QStringLiteral("/co.ferrow.Trovine/Trovine.storedata"); }

    RecordingAlertPresenter alerts;
};

bool mapsLibrary(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

TEST_F(LaunchTest, ShowsTheIconThenMakesTheFourWindowsHiddenAndStartsDiscovery)
{
    delegate->applicationDidFinishLaunching();

    EXPECT_TRUE(item->m_visible);
    ASSERT_NE(delegate->statusItemView(), nullptr);
    EXPECT_EQ(delegate->statusItemView()->delegate(), delegate.get());
    for (QWidget *window : {static_cast<QWidget *>(delegate->panelWindow()), delegate->mainWindow(),
                            static_cast<QWidget *>(delegate->settingsWindow()), static_cast<QWidget *>(delegate->lastFMWindow())}) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isVisible()) << window->windowTitle().toStdString();
    }
    EXPECT_TRUE(delegate->panelWindow()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(delegate->panelWindow()->canBecomeKeyWindow());
    EXPECT_EQ(delegate->settingsWindow()->itemIdentifiers(),
              QStringList({"General", "LastFM", "Hotkeys", "Help", "Pandora"}));
    EXPECT_EQ(delegate->settingsWindow()->selectedItemIdentifier(), QStringLiteral("General"));
    EXPECT_EQ(link->calls, QStringList{"discoverHosts"});
    // Pandora is off by default: nothing has brought the web engine in.
    EXPECT_FALSE(mapsLibrary("trovine-webengine"));
    EXPECT_FALSE(mapsLibrary("libQt6WebEngineCore"));
}

TEST_F(LaunchTest, TheConnectionRuleRunsAtEachEndOfDiscoveryWithTheSettingsOfThatMoment)
{
    delegate->applicationDidFinishLaunching();
    link->calls.clear();

    // The bundled defaults: neither server setting on, no auto-connect.
    link->finishDiscovery();
    EXPECT_TRUE(link->calls.isEmpty());

    // A search that outlived the time limit finds a Mac; meanwhile the user asked to serve.
    UserDefaults::standard().setBool(QStringLiteral("Want Server"), true);
    link->finishDiscovery();
    EXPECT_EQ(link->calls, QStringList{"startServer"});
}

TEST_F(LaunchTest, WithoutATrayTheMainWindowOpens)
{
    item->m_available = false;
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(delegate->mainWindow()->isVisible());
    EXPECT_FALSE(delegate->panelWindow()->isVisible());
}

TEST_F(LaunchTest, QuittingDropsTheLinkSilentlyAndWithdrawsTheServer)
{
    delegate->applicationDidFinishLaunching();
    link->calls.clear();
    delegate->applicationWillTerminate();
    EXPECT_EQ(link->calls, QStringList({"disconnect silently", "stopServer"}));
    EXPECT_FALSE(item->m_visible);
    delegate->applicationWillTerminate();
    EXPECT_EQ(link->calls.size(), 2) << "the steps run once";
}

// ---- The quit check ----

void insertFavorite(ManagedObjectContext &context, const QString &name)
{
    auto favorite = std::dynamic_pointer_cast<Favorite>(context.insertNewObject(QStringLiteral("Favorite")));
    ASSERT_NE(favorite, nullptr);
    favorite->setTrackName(name);
    favorite->setTrackAlbum(QStringLiteral("Album"));
    favorite->setTrackArtist(QStringLiteral("Artist"));
}

// Another connection holds the store's write lock for its lifetime: saves fail.
class StoreLock
{
public:
    explicit StoreLock(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        m_locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~StoreLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    bool isLocked() const { return m_locked; }

private:
    static inline const QString kName = QStringLiteral("test.quit.lock");
    bool m_locked = false;
};

TEST_F(LaunchTest, QuitsAtOnceWithoutChanges)
{
    ASSERT_NE(delegate->managedObjectContext(), nullptr);
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateNow);
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(delegate->windowWillReturnUndoManager(delegate->mainWindow()), nullptr);
}

TEST_F(LaunchTest, SavesTheLastChangesWhenQuitting)
{
    auto context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    insertFavorite(*context, QStringLiteral("Kept"));
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateNow);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(LaunchTest, AFailedSaveShowsItsErrorThenAsksWhetherToQuitAnyway)
{
    const struct {
        const char *label;
        int answer;
        AppDelegate::TerminateReply reply;
    } cases[] = {{"Quit anyway", 0, AppDelegate::TerminateNow}, {"Cancel", 1, AppDelegate::TerminateCancel}};
    auto context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->save()); // the file exists for the lock
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        alerts.clear();
        alerts.setAnswer(c.answer);
        insertFavorite(*context, QStringLiteral("Unsaved"));
        StoreLock lock(storePath());
        ASSERT_TRUE(lock.isLocked());

        EXPECT_EQ(delegate->applicationShouldTerminate(), c.reply);

        ASSERT_EQ(alerts.count(), 2);
        EXPECT_FALSE(alerts.alerts().at(0).message.isEmpty()) << "the error's own text";
        const Alert question = alerts.alerts().at(1);
        EXPECT_EQ(question.title, QStringLiteral("Could not save changes while quitting. Quit anyway?"));
        EXPECT_EQ(question.message,
                  QStringLiteral("Quitting now will lose any changes you have made since the last successful save"));
        EXPECT_EQ(question.buttons, QStringList({"Quit anyway", "Cancel"}));
        EXPECT_TRUE(context->hasChanges()) << "nothing is lost while the application runs on";
    }
}

// The user can quit from the tray menu, the panel's × and the Quit shortcut (which works
// through the application control); each runs the quit check, so a favourite that cannot be
// saved is never lost without the question. Answering "Cancel" keeps the application running.
TEST_F(LaunchTest, EveryQuitTheUserAsksForSavesAndAsks)
{
    delegate->applicationDidFinishLaunching();
    const struct {
        const char *label;
        std::function<void()> quit;
    } quits[] = {
        {"the tray menu's Quit", [&] { delegate->quitAction()->trigger(); }},
        {"the panel's \u00D7",
         [&] {
             auto *panel = delegate->panelWindow()->findChild<PanelViewController *>();
             ASSERT_NE(panel, nullptr);
             panel->quitButton()->click();
         }},
        {"the Quit shortcut's application control", [] { ApplicationControl::standard().terminate(); }},
    };
    auto context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->save()); // the file exists for the lock
    for (const auto &q : quits) {
        SCOPED_TRACE(q.label);
        alerts.clear();
        alerts.setAnswer(1); // "Cancel"
        insertFavorite(*context, QStringLiteral("Unsaved"));
        StoreLock lock(storePath());
        ASSERT_TRUE(lock.isLocked());

        q.quit();

        ASSERT_EQ(alerts.count(), 2) << "the save failed: its error, then the question";
        EXPECT_EQ(alerts.alerts().at(1).title, QStringLiteral("Could not save changes while quitting. Quit anyway?"));
        EXPECT_TRUE(context->hasChanges());
    }
}

TEST_F(LaunchTest, QuitsAtOnceWhenTheStoreCannotOpen)
{
    // A file where the store's folder belongs: the store stays closed for the run.
    QFile blocker(xdg.dataHome() + QStringLiteral("/co.ferrow.Trovine"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(delegate->managedObjectContext(), nullptr);
    alerts.clear(); // the store's own alert
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateNow);
    delegate->saveAction();
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(LaunchTest, TheSaveActionShowsAFailedSave)
{
    auto context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->save());
    insertFavorite(*context, QStringLiteral("Unsaved"));
    {
        StoreLock lock(storePath());
        ASSERT_TRUE(lock.isLocked());
        delegate->saveAction();
        EXPECT_EQ(alerts.count(), 1);
    }
    delegate->saveAction();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(alerts.count(), 1);
}

} // namespace

namespace {

// The session ends the program while a save cannot go through: it quits without asking
// anything, and says why the save failed.
TEST(QuitSignalTest, SigtermWithAFailingSaveExitsWithoutAnAlert)
{
    TemporaryXdgFolders xdg;
    QProcess probe;
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(ProbeProcess::start(probe, xdg, "quit-signal-probe", output));
    ASSERT_TRUE(output.startsWith("ready ")) << output.toStdString() << probe.readAllStandardError().toStdString();
    const QString store = QString::fromLocal8Bit(output.mid(6).trimmed());

    {
        StoreLock lock(store);
        ASSERT_TRUE(lock.isLocked());
        ::kill(pid_t(probe.processId()), SIGTERM);
        ASSERT_TRUE(probe.waitForFinished(15000));
    }
    output += probe.readAllStandardOutput();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_FALSE(output.contains("alert")) << output.toStdString();
    EXPECT_TRUE(probe.readAllStandardError().contains("could not be saved while quitting"));
}

} // namespace

namespace {

// ---- Without a tray host ----

// Records whether the application was asked to quit (Qt's quit event, which QCoreApplication::
// quit() sends to the application object). Qt's own quit on the last window's close is off
// meanwhile, as the program has it.
class QuitRecorder : public QObject
{
public:
    QuitRecorder()
        : m_quitOnLastWindowClosed(QGuiApplication::quitOnLastWindowClosed())
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        qApp->installEventFilter(this);
    }
    ~QuitRecorder() override { QGuiApplication::setQuitOnLastWindowClosed(m_quitOnLastWindowClosed); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit)
            quitAsked = true;
        return false;
    }
    bool quitAsked = false;

private:
    const bool m_quitOnLastWindowClosed;
};

// Closes `window` inside the event loop and ends the loop right after the close's follow-up
// (posted before the loop's end, so it has run by then); true when that follow-up quit.
bool quitsWhenClosing(QWidget *window)
{
    QuitRecorder recorder;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    QTimer::singleShot(0, window, [window] {
        window->close();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(42); }, Qt::QueuedConnection);
    });
    const int code = QCoreApplication::exec();
    EXPECT_NE(code, 99) << "the loop ended in time";
    EventWait::drainPosted();
    return recorder.quitAsked;
}

struct ClosingCase {
    const char *name;
    bool settingsShown; // besides the main window
    bool closeSettings; // else the main window is closed
    bool quits;
};

class LaunchWithoutTray : public LaunchTest, public ::testing::WithParamInterface<ClosingCase>
{
};

const ClosingCase kClosingCases[] = {
    {"TheMainWindowAlone", false, false, true},
    {"SettingsOverTheMainWindowTheProgramHid", true, true, true},
    {"SettingsWhileTheMainWindowStaysOpen", true, true, false},
};

// The session has no tray: the last visible window's close runs the tray's Quit, any earlier
// close leaves the rest.
TEST_P(LaunchWithoutTray, ClosingTheLastVisibleWindowQuits)
{
    const ClosingCase &c = GetParam();
    item->m_available = false;
    delegate->applicationDidFinishLaunching();
    QWidget *main = delegate->mainWindow();
    QWidget *settings = delegate->settingsWindow();
    ASSERT_TRUE(main->isVisible());
    if (c.settingsShown) {
        settings->show();
        // Opening Settings from the main window hides it; the third case keeps it open.
        if (c.quits)
            main->hide();
    }

    EXPECT_EQ(quitsWhenClosing(c.closeSettings ? settings : main), c.quits);
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(main->isVisible(), !c.quits);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchWithoutTray, ::testing::ValuesIn(kClosingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The quit check may keep the program (the user keeps unsaved changes): the main window then
// comes back, so the program can still be reached.
TEST_F(LaunchTest, WithoutATrayAQuitTheUserCancelsBringsTheMainWindowBack)
{
    item->m_available = false;
    delegate->applicationDidFinishLaunching();
    auto context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->save());
    insertFavorite(*context, QStringLiteral("Unsaved"));
    StoreLock lock(storePath());
    ASSERT_TRUE(lock.isLocked());
    alerts.setAnswer(1); // Cancel

    delegate->mainWindow()->close();
    EXPECT_TRUE(EventWait::until([&] { return alerts.count() == 2; })) << "the save error, then the question";
    EXPECT_TRUE(EventWait::until([&] { return delegate->mainWindow()->isVisible(); }));
    EXPECT_TRUE(context->hasChanges());
}

// A tray host that appears after the start leaves the open main window as it is; from then on
// closing it leaves Trovine in the tray.
TEST_F(LaunchTest, ATrayHostThatAppearsKeepsTheWindowsAndClosingThenStaysInTheTray)
{
    item->m_available = false;
    delegate->applicationDidFinishLaunching();
    QWidget *main = delegate->mainWindow();
    ASSERT_TRUE(main->isVisible());

    item->setAvailable(true);
    EventWait::drainPosted();
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(item->m_visible);

    EXPECT_FALSE(quitsWhenClosing(main));
    EXPECT_FALSE(main->isVisible());
}

// A tray host that goes while no window is open would leave nothing to reach Trovine by: the
// main window opens. One that goes while a window is open changes nothing on screen.
TEST_F(LaunchTest, ATrayHostThatGoesWithNoWindowOpenBringsTheMainWindow)
{
    delegate->applicationDidFinishLaunching();
    QWidget *main = delegate->mainWindow();
    ASSERT_FALSE(main->isVisible());

    item->setAvailable(false);
    EXPECT_TRUE(main->isVisible());

    delegate->settingsWindow()->show();
    main->hide();
    item->setAvailable(true);
    item->setAvailable(false);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(delegate->settingsWindow()->isVisible());
}

// Quitting while every kind of work queue holds running and waiting work: the process ends,
// with status 0, whichever way it was asked to, without leaving any worker to the exit's time
// bound. The guard is generous: only a hang reaches it.
struct BusyQuitCase {
    const char *name;
    bool bySignal; // SIGTERM; otherwise the tray's Quit command
};

class QuitWithWorkInFlight : public ::testing::TestWithParam<BusyQuitCase>
{
};

TEST_P(QuitWithWorkInFlight, ExitsWithStatusZero)
{
    TemporaryXdgFolders xdg;
    QProcess probe;
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(ProbeProcess::start(probe, xdg, "busy-quit-probe", output));
    ASSERT_TRUE(output.contains("ready\n")) << output.toStdString() << probe.readAllStandardError().toStdString();

    if (GetParam().bySignal)
        ::kill(pid_t(probe.processId()), SIGTERM);
    else
        probe.write("quit\n");
    const bool finished = probe.waitForFinished(60000);
    if (!finished) {
        probe.kill();
        probe.waitForFinished(15000);
    }
    ASSERT_TRUE(finished) << "still running a minute after the quit";
    output += probe.readAllStandardOutput();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_FALSE(output.contains("alert")) << output.toStdString();
    // No worker was left to its bound: the one reaching for the main thread as its wait ended
    // was let go at once, not after the exit's wait ran out.
    const QByteArray errors = probe.readAllStandardError();
    EXPECT_FALSE(errors.contains("still busy at exit")) << errors.toStdString();
}

const BusyQuitCase kBusyQuitCases[] = {{"Sigterm", true}, {"QuitCommand", false}};

INSTANTIATE_TEST_SUITE_P(Cases, QuitWithWorkInFlight, ::testing::ValuesIn(kBusyQuitCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
