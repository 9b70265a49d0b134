/*
 * Checks that Alerts hands an alert to the installed presenter and brings back the index of the
 * chosen button, and what happens when no presenter is installed. A recording presenter installs
 * itself for its scope and answers with a preset index, or holds alerts open until the test
 * answers them. The blocking form returns the answer directly, also to a worker thread. The other
 * form delivers it through the main loop, so those tests drain posted events before they look at
 * the result.
 */
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "support/EventWait.h"
#include "support/RecordingAlertPresenter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Alerts, PresenterGetsTheAlertAndItsAnswerComesBack)
{
    // The number is the button index to answer with: 1 stands for "Cancel" in the alert below, and
    // setAnswer(0) later switches to the first button.
    RecordingAlertPresenter presenter(1);
    Alert confirmation;
    confirmation.title = QStringLiteral("Remove from My Likes?");
    confirmation.message = QStringLiteral("“Dancing Queen” will no longer be a favourite.");
    confirmation.buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    confirmation.style = Alert::Style::Critical;

    EXPECT_EQ(Alerts::show(confirmation), 1);
    presenter.setAnswer(0);
    EXPECT_EQ(Alerts::show(QStringLiteral("Last.fm"), QStringLiteral("Could not sign in.")), 0);

    const QList<Alert> alerts = presenter.alerts();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].title, confirmation.title);
    EXPECT_EQ(alerts[0].message, confirmation.message);
    EXPECT_EQ(alerts[0].buttons, confirmation.buttons);
    EXPECT_EQ(alerts[0].style, Alert::Style::Critical);
    // The short form is a warning with the single "OK" button.
    EXPECT_EQ(alerts[1].title, QStringLiteral("Last.fm"));
    EXPECT_EQ(alerts[1].message, QStringLiteral("Could not sign in."));
    EXPECT_EQ(alerts[1].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(alerts[1].style, Alert::Style::Warning);
}

TEST(Alerts, RecordersNestAndPutBackWhatWasInstalled)
{
    // The test compares with what was installed before, so it has to start with no presenter at
    // all.
    ASSERT_EQ(Alerts::presenter(), nullptr);
    {
        RecordingAlertPresenter outer(0);
        {
            RecordingAlertPresenter inner(2);
            EXPECT_EQ(Alerts::presenter(), &inner);
            EXPECT_EQ(Alerts::show(QStringLiteral("a"), QStringLiteral("b")), 2);
            EXPECT_EQ(outer.count(), 0);
        }
        EXPECT_EQ(Alerts::presenter(), &outer);
        EXPECT_EQ(Alerts::show(QStringLiteral("c"), QStringLiteral("d")), 0);
        EXPECT_EQ(outer.count(), 1);
        EXPECT_EQ(outer.last().title, QStringLiteral("c"));
    }
    EXPECT_EQ(Alerts::presenter(), nullptr);
}

// A Qt message handler is a plain function pointer and cannot capture a local list, so the list is
// reached through this pointer. While it is null, messages are dropped.
QStringList *capturedLines = nullptr;

// Stores each message as "category|text", so a test can check the logging category with a prefix.
void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (capturedLines)
        capturedLines->append(QString::fromLatin1(context.category) + QLatin1Char('|') + message);
}

TEST(Alerts, WithoutAPresenterTheAlertIsLoggedAndTheFirstButtonAnswers)
{
    ASSERT_EQ(Alerts::presenter(), nullptr);
    QStringList lines;
    capturedLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    Alert alert;
    alert.title = QStringLiteral("Spotify is not running");
    alert.message = QStringLiteral("Start Spotify and try again.");
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    const int answer = Alerts::show(alert);

    // Undone before any check, because a failing ASSERT leaves the function at once and would
    // leave the handler writing to a list that no longer exists.
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("trovine.platform|")));
    EXPECT_TRUE(lines[0].contains(alert.title));
    EXPECT_TRUE(lines[0].contains(alert.message));
}

// A presenter draws widgets, so it is asked on the main thread even when a worker shows the
// alert; the worker waits for the answer.
TEST(Alerts, AlertFromAWorkerIsPresentedOnTheMainThread)
{
    class ThreadNotingPresenter : public RecordingAlertPresenter
    {
    public:
        using RecordingAlertPresenter::RecordingAlertPresenter;
        // Notes the thread first, then leaves the recording and the answer to the base class.
        int present(const Alert &alert) override
        {
            presentedOnMainThread = MainThread::isMainThread();
            return RecordingAlertPresenter::present(alert);
        }
        std::atomic<bool> presentedOnMainThread = false;
    };
    ThreadNotingPresenter presenter(1);

    // -2 means "no answer yet"; it matches no button index, so the wait below can tell when the
    // worker has finished.
    std::atomic<int> answer = -2;
    std::thread worker([&] { answer = Alerts::show(QStringLiteral("Link"), QStringLiteral("The linked computer went away.")); });
    // The main loop has to keep turning here, since the worker's alert is presented on this
    // thread. Joining straight away would leave each thread waiting for the other.
    const bool answered = EventWait::until([&] { return answer.load() != -2; });
    // Joined before the ASSERT, because destroying a thread that is still joinable ends the
    // program.
    worker.join();

    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.load(), 1);
    EXPECT_TRUE(presenter.presentedOnMainThread.load());
    EXPECT_EQ(presenter.last().message, QStringLiteral("The linked computer went away."));
}

// Shown without waiting: the call returns before any answer, the answer comes in a later turn
// of the main loop (also from a presenter that answers at once), and none reaches a context
// that is gone; the presenter is told to close the alert of a context that is gone.
TEST(Alerts, AnAlertShownWithoutWaitingAnswersInALaterTurn)
{
    RecordingAlertPresenter presenter(1);
    QList<int> answers;
    QObject context;
    Alerts::showAsync(Alert{QStringLiteral("a"), QStringLiteral("b")}, &context, [&](int answer) { answers.append(answer); });
    EXPECT_TRUE(answers.isEmpty()) << "answered inside the call";
    EventWait::drainPosted();
    EXPECT_EQ(answers, QList<int>{1});

    // From here on alerts stay open until answerHeld is called, which lets a context go away while
    // its alert is still showing.
    presenter.setHolding(true);
    Alerts::showAsync(Alert{QStringLiteral("c"), QStringLiteral("d")}, &context, [&](int answer) { answers.append(answer); });
    {
        QObject shortLived;
        Alerts::showAsync(Alert{QStringLiteral("e"), QStringLiteral("f")}, &shortLived,
                          [&](int answer) { answers.append(100 + answer); });
        EXPECT_EQ(presenter.heldCount(), 2);
    }
    EventWait::drainPosted();
    ASSERT_EQ(presenter.heldCount(), 1) << "the alert of a destroyed context is still open";
    EXPECT_EQ(presenter.heldAlerts().constFirst().title, QStringLiteral("c"));
    EXPECT_EQ(answers, QList<int>{1}) << "a held alert has no answer yet";

    EXPECT_TRUE(presenter.answerHeld(0));
    // The alert was taken off the held list by the first answer, so a second one finds nothing and
    // adds no entry.
    EXPECT_FALSE(presenter.answerHeld(0));
    EventWait::drainPosted();
    EXPECT_EQ(answers, (QList<int>{1, 0}));

    // Answered, but its context is gone before the answer's turn comes.
    {
        QObject shortLived;
        Alerts::showAsync(Alert{QStringLiteral("g"), QStringLiteral("h")}, &shortLived,
                          [&](int answer) { answers.append(200 + answer); });
        // The answer is accepted while the context still lives, but its delivery waits for the
        // drain below. By then the context is gone, so 201 must not appear in the list.
        EXPECT_TRUE(presenter.answerHeld(1));
    }
    EventWait::drainPosted();
    EXPECT_EQ(answers, (QList<int>{1, 0})) << "the alert of a destroyed context answers nobody";
    // All four alerts, "a", "c", "e" and "g", reached the presenter, though only "a" and "c" had
    // their answers delivered.
    EXPECT_EQ(presenter.count(), 4);
}

TEST(Alerts, WithoutAPresenterAnAlertShownWithoutWaitingAnswersTheFirstButton)
{
    ASSERT_EQ(Alerts::presenter(), nullptr);
    QObject context;
    int answer = -2;
    Alerts::showAsync(Alert{QStringLiteral("Spotify is not running"), QStringLiteral("…")}, &context,
                      [&](int given) { answer = given; });
    // Even with nobody to ask, the default answer is not given inside the call; it arrives with
    // the drain, as a presenter's would.
    EXPECT_EQ(answer, -2);
    EventWait::drainPosted();
    EXPECT_EQ(answer, 0);
}

} // namespace
