/*
 * Holds the settings panes as children of one fixed-size widget and shows the chosen one. A
 * toolbar identifier is turned from text into an enum value, whose number is the pane's slot in
 * m_panes; an empty slot is filled on first use. Toolbar choices and the Pandora log-in
 * notification both end in selectItemWithIdentifier, which keeps the selected identifier and the
 * visible pane in step.
 */
#include "settings/SettingsViewController.h"

#include "platform/NotificationCenter.h"
#include "settings/GeneralSettingsViewController.h"
#include "settings/HelpSettingsViewController.h"
#include "settings/HotkeysSettingsViewController.h"
#include "settings/LastFMSettingsViewController.h"
#include "settings/PandoraSettingsViewController.h"

namespace {

using Identifier = SettingsViewController::SettingsToolbarIdentifier;

// toolbarIdentifier searches only this list, so an identifier left out of it could not be chosen
// from the toolbar. A new one also needs a case in makePane and rawValue, and a slot in m_panes.
constexpr Identifier kIdentifiers[] = {Identifier::General, Identifier::LastFM, Identifier::Hotkeys, Identifier::Help,
                                       Identifier::Pandora};

QWidget *makePane(Identifier identifier, QWidget *container)
{
    switch (identifier) {
    case Identifier::General:
        return new GeneralSettingsViewController(container);
    case Identifier::LastFM:
        return new LastFMSettingsViewController(container);
    case Identifier::Hotkeys:
        return new HotkeysSettingsViewController(container);
    case Identifier::Help:
        return new HelpSettingsViewController(container);
    case Identifier::Pandora:
        return new PandoraSettingsViewController(container);
    }
    return nullptr;
}

} // namespace

// Compares the text with rawValue of each identifier, so the names are spelt in one place:
// "LastFM" gives LastFM, while "lastfm" gives nullopt.
std::optional<Identifier> SettingsViewController::toolbarIdentifier(const QString &rawValue)
{
    for (Identifier identifier : kIdentifiers) {
        if (rawValue == SettingsViewController::rawValue(identifier))
            return identifier;
    }
    return std::nullopt;
}

QString SettingsViewController::rawValue(Identifier identifier)
{
    switch (identifier) {
    case Identifier::General:
        return QStringLiteral("General");
    case Identifier::LastFM:
        return QStringLiteral("LastFM");
    case Identifier::Hotkeys:
        return QStringLiteral("Hotkeys");
    case Identifier::Help:
        return QStringLiteral("Help");
    case Identifier::Pandora:
        return QStringLiteral("Pandora");
    }
    return QString();
}

SettingsViewController::SettingsViewController(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kPaneSize);
    // m_selectedIdentifier already starts as General, so identifier and view agree without going
    // through selectItemWithIdentifier.
    m_selectedView = pane(Identifier::General);
    m_selectedView->show();
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kShowPandoraSettingsLogInNotification),
                                                    [this](const Notification &) { showPandoraLogInSettings(); });
}

SettingsViewController::~SettingsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QWidget *SettingsViewController::pane(Identifier identifier)
{
    QPointer<QWidget> &held = m_panes[static_cast<int>(identifier)];
    // The QPointer turns null if the pane is destroyed, so the next request makes a new one.
    if (!held) {
        held = makePane(identifier, this);
        held->setObjectName(rawValue(identifier));
        held->setGeometry(QRect(QPoint(), kPaneSize));
        // An explicit hide keeps a new child from appearing along with the container; only the
        // selection code shows it.
        held->hide();
    }
    return held;
}

// Like the four accessors below, this only looks in the slot: it returns null until the pane has
// been made, and never makes it.
GeneralSettingsViewController *SettingsViewController::generalViewController() const
{
    return qobject_cast<GeneralSettingsViewController *>(m_panes[static_cast<int>(Identifier::General)]);
}

LastFMSettingsViewController *SettingsViewController::lastFMViewController() const
{
    return qobject_cast<LastFMSettingsViewController *>(m_panes[static_cast<int>(Identifier::LastFM)]);
}

HotkeysSettingsViewController *SettingsViewController::hotkeysViewController() const
{
    return qobject_cast<HotkeysSettingsViewController *>(m_panes[static_cast<int>(Identifier::Hotkeys)]);
}

HelpSettingsViewController *SettingsViewController::helpViewController() const
{
    return qobject_cast<HelpSettingsViewController *>(m_panes[static_cast<int>(Identifier::Help)]);
}

PandoraSettingsViewController *SettingsViewController::pandoraViewController() const
{
    return qobject_cast<PandoraSettingsViewController *>(m_panes[static_cast<int>(Identifier::Pandora)]);
}

void SettingsViewController::toolbarItemSelected(const QString &itemIdentifier)
{
    const std::optional<Identifier> identifier = toolbarIdentifier(itemIdentifier);
    // Pressing the current pane's item stops here, so that pane is not hidden and shown again.
    if (!identifier || *identifier == m_selectedIdentifier)
        return;
    selectItemWithIdentifier(*identifier);
}

void SettingsViewController::showPandoraLogInSettings()
{
    // Skips the check in toolbarItemSelected: a Pandora pane already in place is hidden and shown
    // again, which runs its showEvent if the window is visible.
    selectItemWithIdentifier(Identifier::Pandora);
}

void SettingsViewController::selectItemWithIdentifier(Identifier identifier)
{
    m_selectedIdentifier = identifier;
    QWidget *next = pane(identifier);
    // The pane in place leaves first (also when it is the one asked for: it comes back).
    if (m_selectedView)
        m_selectedView->hide();
    m_selectedView = next;
    next->show();
}
