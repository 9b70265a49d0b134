/*
 * Drives the help pane with simulated clicks and checks its widgets, the stored defaults and the
 * addresses it opens. The fixture installs a UserDefaults store in a temporary folder before each
 * test. The pane is built only when a test calls make(), so stored values, environment variables
 * or a recording opener can be put in place first. It then stays in the fixture, where later lines
 * of the same test reach it through pane.
 */
#include "platform/UserDefaults.h"
#include "settings/HelpSettingsViewController.h"
#include "support/QtMouseClicks.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>

namespace {

// QColor compares 16-bit channels, so this has to be built from the fractions: 0.16 is stored as
// 10486, while the nearest 8-bit value, 41, would become 10537 and not compare equal.
const QColor kLinkColor = QColor::fromRgbF(0.16f, 0.55f, 0.88f, 1.0f);

class HelpPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
    }
    void TearDown() override
    {
        // The pane goes before the store is replaced, so no widget is left that could still use
        // the old one.
        pane.reset();
        UserDefaults::setStandard(nullptr);
    }
    HelpSettingsViewController &make()
    {
        // A second call destroys the previous pane, so references from an earlier call are
        // dangling afterwards.
        pane = std::make_unique<HelpSettingsViewController>();
        pane->resize(600, 500);
        pane->show();
        return *pane;
    }

    TemporaryXdgFolders xdg;
    std::unique_ptr<HelpSettingsViewController> pane;
};

// A stretch of text with one character format. The colored field says that the format sets a
// foreground of its own, not which colour it is.
struct TextRun {
    QString text;
    bool anchor;
    QString href;
    bool colored;
};

// Flattens the document in reading order. Paragraph breaks belong to no fragment, so joining the
// runs gives text without newlines.
QList<TextRun> runsOf(const QTextDocument *document)
{
    QList<TextRun> runs;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            runs.append({fragment.text(), format.isAnchor(), format.anchorHref(),
                         format.hasProperty(QTextFormat::ForegroundBrush)});
        }
    }
    return runs;
}

TEST_F(HelpPaneTest, DataCollectionIsOffWhenAbsentAndTheBoxWritesTrueThenFalse)
{
    HelpSettingsViewController &help = make();
    EXPECT_FALSE(help.dataCollectionButton()->isChecked());
    const QString key = QStringLiteral("Data Collection");

    QtMouseClicks::click(help.dataCollectionButton());
    EXPECT_EQ(UserDefaults::standard().object(key), QVariant(true));
    // Switching off must store an explicit false, not remove the key.
    QtMouseClicks::click(help.dataCollectionButton());
    EXPECT_EQ(UserDefaults::standard().object(key), QVariant(false));
}

TEST_F(HelpPaneTest, TheBoxShowsAStoredChoice)
{
    // The number 1 counts as on, but the string "YES" does not. Each value is stored before a new
    // pane is made, so the test covers what a pane shows from the start.
    const QList<std::pair<QVariant, bool>> stored{{true, true}, {false, false}, {1, true}, {QStringLiteral("YES"), false}};
    for (const auto &[value, on] : stored) {
        UserDefaults::standard().setValue(QStringLiteral("Data Collection"), value);
        EXPECT_EQ(make().dataCollectionButton()->isChecked(), on) << value.toString().toStdString();
    }
}

TEST_F(HelpPaneTest, TheVersionLineNamesTheBuildsVersionOrOneZeroZero)
{
    EXPECT_EQ(HelpSettingsViewController::versionLine("2.4.1"), QStringLiteral("Version 2.4.1"));
    EXPECT_EQ(HelpSettingsViewController::versionLine(""), QStringLiteral("Version 1.0.0"));
    // A null version must be handled like an empty one.
    EXPECT_EQ(HelpSettingsViewController::versionLine(nullptr), QStringLiteral("Version 1.0.0"));
    EXPECT_TRUE(make().versionLabel()->text().startsWith(QStringLiteral("Version ")));
    EXPECT_TRUE(pane->copyrightLabel()->text().contains(QStringLiteral("Ferrow")));
}

TEST_F(HelpPaneTest, OnlyTheDomainNameOfTheAboutTextIsALink)
{
    ScopedEnvironment environment;
    environment.set("TROVINE_HOST_WEBSITE", "https://help.example.test");
    const QList<TextRun> runs = runsOf(make().aboutInfoScrollView()->document());
    QString whole;
    int links = 0;
    for (const TextRun &run : runs) {
        whole += run.text;
        // The domain has to be one whole run. If formatting split it, no run would match, links
        // would stay 0 and the anchored pieces would fail the other branch.
        if (run.text == QStringLiteral("help.example.test")) {
            ++links;
            EXPECT_TRUE(run.anchor);
            EXPECT_EQ(run.href, QStringLiteral("https://help.example.test"));
            EXPECT_TRUE(run.colored);
        } else {
            EXPECT_FALSE(run.anchor) << run.text.toStdString();
            EXPECT_FALSE(run.colored) << run.text.toStdString();
        }
    }
    EXPECT_EQ(links, 1);
    EXPECT_TRUE(whole.startsWith(QStringLiteral("Control all your music in one place.")));
    // Spans the link and the text on both sides, so a lost blank or full stop around it shows up.
    EXPECT_TRUE(whole.endsWith(QStringLiteral("drop us a line at help.example.test. We'd love to hear from you!")));
    EXPECT_TRUE(pane->aboutInfoScrollView()->isReadOnly());
}

TEST_F(HelpPaneTest, TheButtonsAndTheLinkOpenTheThreeSecureAddresses)
{
    RecordingUrlOpener opener;
    HelpSettingsViewController &help = make();
    QtMouseClicks::click(help.setupGuideButton());
    QtMouseClicks::click(help.privacyPolicyButton());

    QTextBrowser *about = help.aboutInfoScrollView();
    const QString text = about->toPlainText();
    const QString domain = help.kGetSatisifactionURL().host();
    QTextCursor cursor(about->document());
    // Two characters into the domain puts the click inside the link, not on its edge. If the
    // domain were missing, indexOf would give -1 and the cursor would land at position 1, near the
    // start of the text.
    cursor.setPosition(int(text.indexOf(domain)) + 2);
    // cursorRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // browser widget.
    QtMouseClicks::click(about->viewport(), about->cursorRect(cursor).center());

    const QString site = help.kGetSatisifactionURL().toString();
    // The list is compared in click order: setup guide, privacy policy, then the link in the text.
    EXPECT_EQ(opener.opened(), QList<QUrl>({QUrl(site + QStringLiteral("/setup")), QUrl(site + QStringLiteral("/privacy")),
                                            QUrl(site)}));
    for (const QUrl &url : opener.opened())
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
}

TEST_F(HelpPaneTest, AnAddressThatIsNotAWebPageIsNotOpened)
{
    RecordingUrlOpener opener({QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file")});
    ScopedEnvironment environment;
    // Not a web address: the host setting falls back to its https default.
    environment.set("TROVINE_HOST_WEBSITE", "file:///etc");
    HelpSettingsViewController &help = make();
    QtMouseClicks::click(help.setupGuideButton());
    // The button still opens one page, as the unusable setting is replaced and does not disable
    // it. The assertion stops the test here because first() needs a non-empty list.
    ASSERT_EQ(opener.opened().size(), 1);
    EXPECT_EQ(opener.opened().first().scheme(), QStringLiteral("https"));
}

TEST_F(HelpPaneTest, TheLinkButtonsKeepTheirTitlesAndTakeTheLinkLook)
{
    HelpSettingsViewController &help = make();
    const QList<std::pair<QPushButton *, QString>> buttons{{help.setupGuideButton(), "Setup Guide"},
                                                           {help.privacyPolicyButton(), "Privacy Policy"}};
    for (const auto &[button, title] : buttons) {
        EXPECT_EQ(button->text(), title);
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), kLinkColor);
        // pixelSize() is -1 for a font sized in points, so this also requires that the size was
        // set in pixels.
        EXPECT_EQ(button->font().pixelSize(), 13);
        EXPECT_TRUE(button->isFlat());
    }
}

} // namespace
