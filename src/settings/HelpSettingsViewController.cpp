/*
 * Builds the Help pane in one pass and afterwards only reacts to clicks. The constructor resolves
 * the three addresses, creates, lays out and connects the widgets, and ends with viewDidLoad,
 * which styles the link buttons and fills in the stored switch, the version and the about text.
 * From there control leaves by two routes: the checkbox writes its state to UserDefaults, while
 * the two buttons and the link in the text hand a URL to WebAddress::open.
 */
#include "settings/HelpSettingsViewController.h"

#include "BuildConfig.h"
#include "model/ApplicationInfo.h"
#include "model/SettingsKeys.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "settings/LinkButtonStyle.h"
#include "settings/WebAddress.h"
#include "views/controls/SystemFont.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace {

constexpr char kIconResource[] = ":/icons/trovine.svg";
constexpr int kIconSize = 64;
constexpr int kNamePixelSize = 18;
constexpr int kAboutHeight = 120;

// Ends in a space and with no full stop, because fillAboutText puts the link and the closing
// sentence straight after it. Each newline starts a new paragraph once inserted, so the double one
// leaves an empty line.
QString aboutIntroduction()
{
    return QStringLiteral("Control all your music in one place.\n"
                          "Trovine\u2019s easy-to-reach tray menu allows you to simply manage the music "
                          "from all your apps.\n\n"
                          "If you have any problems, questions, suggestions (or even some kudos), drop us a line at ");
}

} // namespace

HelpSettingsViewController::HelpSettingsViewController(QWidget *parent)
    : QWidget(parent)
    , m_privacyPolicyURL(ServiceHosts::url(ServiceHost::Website, QStringLiteral("/privacy")))
    , m_setupGuideURL(ServiceHosts::url(ServiceHost::Website, QStringLiteral("/setup")))
    , m_getSatisfactionURL(ServiceHosts::baseUrl(ServiceHost::Website))
    , m_dataCollectionButton(new QCheckBox(QStringLiteral("Send anonymous usage data to help improve Trovine"), this))
    , m_aboutInfoScrollView(new QTextBrowser(this))
    , m_versionLabel(new QLabel(this))
    , m_copyrightLabel(new QLabel(QString::fromUtf8(kCopyrightNotice), this))
    , m_privacyPolicyButton(new QPushButton(QStringLiteral("Privacy Policy"), this))
    , m_setupGuideButton(new QPushButton(QStringLiteral("Setup Guide"), this))
{
    auto *icon = new QLabel(this);
    icon->setPixmap(QIcon(QLatin1String(kIconResource)).pixmap(kIconSize, kIconSize));
    icon->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(QStringLiteral("Trovine"), this);
    name->setFont(SystemFont::font(kNamePixelSize, true));
    name->setAlignment(Qt::AlignCenter);
    m_versionLabel->setAlignment(Qt::AlignCenter);
    m_copyrightLabel->setAlignment(Qt::AlignCenter);

    // Read-only; its one link opens in the browser, never inside the text view.
    m_aboutInfoScrollView->setReadOnly(true);
    m_aboutInfoScrollView->setOpenLinks(false);
    m_aboutInfoScrollView->setOpenExternalLinks(false);
    // Text that needs more than these 120 pixels scrolls inside the view instead of pushing the
    // widgets below it down.
    m_aboutInfoScrollView->setFixedHeight(kAboutHeight);
    m_aboutInfoScrollView->setFrameShape(QFrame::NoFrame);
    m_aboutInfoScrollView->viewport()->setAutoFillBackground(false);
    // A click still emits anchorClicked with link opening off, and this handler is what takes it
    // further.
    connect(m_aboutInfoScrollView, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { WebAddress::open(url); });

    auto *links = new QHBoxLayout;
    // Equal stretches at both ends keep the two buttons centred at any pane width.
    links->addStretch();
    links->addWidget(m_setupGuideButton);
    links->addSpacing(24);
    links->addWidget(m_privacyPolicyButton);
    links->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(m_versionLabel);
    layout->addSpacing(12);
    layout->addWidget(m_aboutInfoScrollView);
    layout->addWidget(m_dataCollectionButton, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addLayout(links);
    layout->addStretch();
    layout->addWidget(m_copyrightLabel);

    // Connected to clicked, not toggled: setChecked in viewDidLoad does not emit clicked, so
    // showing the stored state does not write it back.
    connect(m_dataCollectionButton, &QCheckBox::clicked, this, &HelpSettingsViewController::dataCollectionButtonSelected);
    connect(m_privacyPolicyButton, &QPushButton::clicked, this, &HelpSettingsViewController::privacyPolicyButtonSelected);
    connect(m_setupGuideButton, &QPushButton::clicked, this, &HelpSettingsViewController::setupGuideButtonSelected);
    viewDidLoad();
}

void HelpSettingsViewController::viewDidLoad()
{
    for (QPushButton *button : {m_privacyPolicyButton, m_setupGuideButton})
        LinkButtonStyle::applyLinkButtonLook(button);
    m_dataCollectionButton->setChecked(
        UserDefaults::standard().holdsOnSwitch(QLatin1String(SettingsKeys::kDataCollectionKey)));
    m_versionLabel->setText(versionLine(BuildConfig::kVersion));
    fillAboutText();
}

QString HelpSettingsViewController::versionLine(const char *buildVersion)
{
    // Only the prefix and the fallback come from here; versionText picks between the build's
    // version and that fallback.
    return QStringLiteral("Version ") % ApplicationInfo::versionText(buildVersion, QLatin1String(kFallbackVersion));
}

// Formats the text in a scratch document and returns all of it as a fragment. The fragment holds
// its own copy, so it stays valid once the local document is destroyed.
QTextDocumentFragment HelpSettingsViewController::linkString(const QString &text, const QUrl &url)
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(url.toString(QUrl::FullyEncoded));
    format.setForeground(QColor(Qt::blue));
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text, format);
    cursor.select(QTextCursor::Document);
    return cursor.selection();
}

void HelpSettingsViewController::fillAboutText()
{
    QTextDocument *document = m_aboutInfoScrollView->document();
    // Starting from an empty document makes a repeated call replace the text, not append to it.
    document->clear();
    QTextCursor cursor(document);
    cursor.insertText(aboutIntroduction(), QTextCharFormat());
    // The visible text is the bare host, the target the full address. With a host h the sentence
    // ends "drop us a line at h. We'd love to hear from you!"
    cursor.insertFragment(linkString(m_getSatisfactionURL.host(), m_getSatisfactionURL));
    // The explicit plain format ends the link: without it the text would take the format at the
    // cursor, and the closing sentence would be blue and clickable too.
    cursor.insertText(QStringLiteral(". We'd love to hear from you!"), QTextCharFormat());
}

void HelpSettingsViewController::dataCollectionButtonSelected()
{
    // The box has already flipped when clicked is emitted, so isChecked gives the new state.
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey),
                                     m_dataCollectionButton->isChecked());
}

void HelpSettingsViewController::privacyPolicyButtonSelected()
{
    WebAddress::open(m_privacyPolicyURL);
}

void HelpSettingsViewController::setupGuideButtonSelected()
{
    WebAddress::open(m_setupGuideURL);
}
