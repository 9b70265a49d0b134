#pragma once

#include <QUrl>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class QTextDocumentFragment;

// The Help settings pane: an about text whose one link leads to the maker's site, the
// version, a copyright notice, the "Data Collection" checkbox (the usage-reporting opt-in;
// this pane is the key's only writer, absent reads as off) and two link buttons to the setup
// guide and the privacy policy. Everything is filled once, when the pane is made.
//
// The three addresses are pages of the Website service host (https by default): its home,
// "/setup" and "/privacy". They open in the user's browser, and only as http or https
// addresses. Main thread only.
class HelpSettingsViewController : public QWidget
{
    Q_OBJECT

public:
    static constexpr char kFallbackVersion[] = "1.0.0";
    static constexpr char kCopyrightNotice[] = "Copyright \u00A9 2026 Ferrow. All rights reserved.";

    explicit HelpSettingsViewController(QWidget *parent = nullptr);

    const QUrl &kPrivacyPolicyURL() const { return m_privacyPolicyURL; }
    const QUrl &kSetupGuideURL() const { return m_setupGuideURL; }
    const QUrl &kGetSatisifactionURL() const { return m_getSatisfactionURL; }

    QCheckBox *dataCollectionButton() const { return m_dataCollectionButton; }
    QTextBrowser *aboutInfoScrollView() const { return m_aboutInfoScrollView; }
    QLabel *versionLabel() const { return m_versionLabel; }
    QLabel *copyrightLabel() const { return m_copyrightLabel; }
    QPushButton *privacyPolicyButton() const { return m_privacyPolicyButton; }
    QPushButton *setupGuideButton() const { return m_setupGuideButton; }

    // "Version " and the build's version, or "1.0.0" when `buildVersion` is empty or null.
    static QString versionLine(const char *buildVersion);
    // `text` as a link to `url`: the address's text is its target, the text plain blue, with
    // no underline and no font of its own.
    static QTextDocumentFragment linkString(const QString &text, const QUrl &url);

    void dataCollectionButtonSelected();
    void privacyPolicyButtonSelected();
    void setupGuideButtonSelected();

private:
    void viewDidLoad();
    void fillAboutText();

    const QUrl m_privacyPolicyURL;
    const QUrl m_setupGuideURL;
    const QUrl m_getSatisfactionURL;
    QCheckBox *m_dataCollectionButton = nullptr;
    QTextBrowser *m_aboutInfoScrollView = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_copyrightLabel = nullptr;
    QPushButton *m_privacyPolicyButton = nullptr;
    QPushButton *m_setupGuideButton = nullptr;
};
