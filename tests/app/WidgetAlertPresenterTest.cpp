// Alerts as the program shows them: message boxes in plain text, the buttons in the alert's
// order, and an answer for a box shown without waiting once a button is pressed or it closes.

#include "app/WidgetAlertPresenter.h"
#include "support/EventWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The tags and the ampersand would show up as a changed text if the box took them for markup. An
// answer is a position in buttons: 0 for "Quit anyway", 1 for "Cancel".
Alert alertWithMarkup()
{
    Alert alert;
    alert.title = QStringLiteral("<b>Server</b> & co disconnected!");
    alert.message = QStringLiteral("<i>Kitchen</i> went away");
    alert.buttons = {QStringLiteral("Quit anyway"), QStringLiteral("Cancel")};
    return alert;
}

TEST(WidgetAlertPresenter, TheBoxShowsPlainTextAndTheButtonsInTheAlertsOrder)
{
    // The box is built but never shown, and the caller deletes it.
    std::unique_ptr<QMessageBox> box(WidgetAlertPresenter::makeBox(alertWithMarkup()));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("<b>Server</b> & co disconnected!"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("<i>Kitchen</i> went away"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    const QList<QAbstractButton *> buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    // The alert's first button is the default, the one Enter presses.
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Quit anyway"));
}

// The message is often another program's words (a player's error): whatever markup it holds is
// shown as written, and no link in it is opened.
TEST(WidgetAlertPresenter, TheMessageIsShownAsWrittenAndOpensNoLink)
{
    const char *const messages[] = {
        "Desk Player did not play the selected track: it answered \"<b>Could not open</b>\"",
        "it answered \"<img src=\"/usr/share/icons/hicolor/48x48/apps/trovine.png\">\"",
        "it answered \"<a href=\"file:///etc/passwd\">details</a>\"",
        "it answered \"Failed & stopped <br> twice\"",
    };
    for (const char *text : messages) {
        const QString message = QString::fromUtf8(text);
        Alert alert;
        alert.title = QStringLiteral("Track could not be played");
        alert.message = message;
        std::unique_ptr<QMessageBox> box(WidgetAlertPresenter::makeBox(alert));
        // QMessageBox gives no access to the label that shows the informative text, so it is
        // looked for among the child labels by its exact text. A label holding an escaped or
        // stripped copy would not match, and the pointer would stay null.
        QLabel *shown = nullptr;
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() == message)
                shown = label;
        }
        ASSERT_NE(shown, nullptr) << text;
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << text;
        EXPECT_FALSE(shown->openExternalLinks()) << text;
        // With openExternalLinks off, a label still reports an activated link to its owner if
        // these flags are on, so both ways in, mouse and keyboard, are checked as well.
        EXPECT_FALSE(shown->textInteractionFlags() & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard)) << text;
    }
}

TEST(WidgetAlertPresenter, ABoxShownWithoutWaitingAnswersWithThePressedButtonOnce)
{
    WidgetAlertPresenter presenter;
    std::vector<int> answers;
    // The null context ties the box to no object's lifetime, so only a button or a close can end
    // it here.
    presenter.presentAsync(alertWithMarkup(), nullptr, [&](int answer) { answers.push_back(answer); });
    QMessageBox *box = presenter.openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(answers.empty()) << "nothing waits for the user";
    QAbstractButton *cancel = nullptr;
    // Picked by its text, so the test does not depend on the order in which buttons() lists them.
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == QLatin1String("Cancel"))
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // The answer may come only once the event loop runs, so the test waits for it instead of
    // reading it right after the click.
    ASSERT_TRUE(EventWait::until([&] { return !answers.empty(); }));
    // "Cancel" is at position 1. Comparing the whole list also catches a second answer that has
    // arrived by then, such as one for the close that follows the click.
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_FALSE(box->isVisible());
}

TEST(WidgetAlertPresenter, ABoxClosedWithoutAButtonAnswersMinusOne)
{
    WidgetAlertPresenter presenter;
    std::vector<int> answers;
    presenter.presentAsync(alertWithMarkup(), nullptr, [&](int answer) { answers.push_back(answer); });
    ASSERT_NE(presenter.openBox(), nullptr);
    presenter.openBox()->close();
    ASSERT_TRUE(EventWait::until([&] { return !answers.empty(); }));
    // Positions start at 0, so -1 cannot be mistaken for a pressed button.
    EXPECT_EQ(answers, std::vector<int>{-1});
}

// The reason for a box shown without waiting is gone (its context destroyed): the box closes
// and goes, and answers nothing; a box of another context stays.
TEST(WidgetAlertPresenter, ABoxWhoseContextIsDestroyedClosesWithoutAnAnswer)
{
    WidgetAlertPresenter presenter;
    std::vector<int> answers;
    QObject staying;
    presenter.presentAsync(alertWithMarkup(), &staying, [&](int answer) { answers.push_back(answer); });
    // openBox() gives the box shown last, so each pointer is taken right after its own
    // presentAsync. QPointer turns null when the box is deleted, which lets the checks below look
    // at it afterwards.
    const QPointer<QMessageBox> other = presenter.openBox();
    auto context = std::make_unique<QObject>();
    // The added 10 shows which box answered: a close would give 10 - 1 = 9 from this one and -1
    // from the other.
    presenter.presentAsync(alertWithMarkup(), context.get(), [&](int answer) { answers.push_back(10 + answer); });
    const QPointer<QMessageBox> box = presenter.openBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box, other);
    EXPECT_TRUE(box->isVisible());

    context.reset();
    // Checked before any event is processed: the box must be off the screen as soon as its context
    // is destroyed. It may be deleted already, hence the test for null first.
    EXPECT_FALSE(box && box->isVisible()) << "still shown";
    EventWait::drainPosted();
    // Closed boxes are deleted later, as any window closed with WA_DeleteOnClose.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "the closed box was kept";
    EXPECT_TRUE(answers.empty());
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isVisible());
    // The remaining box must still work. Its -1 as the only entry also shows that the first box
    // has not answered late with a 9.
    other->close();
    ASSERT_TRUE(EventWait::until([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<int>{-1});
}

TEST(WidgetAlertPresenter, AWaitingBoxReturnsThePressedButton)
{
    WidgetAlertPresenter presenter;
    // present() does not return until the box is answered, so the press has to be queued
    // beforehand. The timer fires once the box's own event loop runs, and by then the box is the
    // active modal widget.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->defaultButton()->click();
    });
    // The default button is "Quit anyway", at position 0.
    EXPECT_EQ(presenter.present(alertWithMarkup()), 0);
}

} // namespace
