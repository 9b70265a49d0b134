// The panel's search side: the search field's action with its repeat guard, the result area's
// four states and the arithmetic that sizes the sections and the window, the see-more headers
// and the focus around the search field.

#include "app/PanelViewController.h"

#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "search/SearchController.h"
#include "services/reporting/DataReporter.h"
#include "views/controls/HoverView.h"
#include "views/controls/MouseOverTableView.h"
#include "views/controls/SearchField.h"
#include "views/controls/ShortcutFocusRule.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <cmath>

void PanelViewController::searchFieldAction()
{
    const QString text = m_searchField->text();
    // The trimmed text decides whether there is anything to search and is what gets searched; a
    // field holding only spaces does nothing.
    const QString term = text.trimmed();
    if (term.isEmpty())
        return;
    SearchController &search = SearchController::sharedController();
    // The scheduler's clock counts milliseconds, while the guard's interval is compared in
    // seconds.
    const double now = Scheduler::current().nowMs() / 1000.0;
    // Both conditions must hold to drop a search: the same term after the interval searches again,
    // and a different term searches at once. The absolute value keeps a last search time that lies
    // ahead of the clock from counting as a repeat unless it is close.
    if (std::abs(now - search.lastSearchTime()) < kRepeatSearchInterval && text == search.currentSearchTerm())
        return;
    DataReporter::sharedReporter().reportSearchTerm(text, ReportEventLocation::Panel);
    search.searchForTerm(term);
    // Moves the focus on once the search has been handed over. The early returns above leave it in
    // the field, so the user can go on typing.
    fixFirstResponderStatus();
}

void PanelViewController::showSearchDisplay(const Notification &)
{
    m_loadingLabel->setText(QLatin1String(kLoadingLabelLoadingMessage));
    updatePanelDisplayState(PanelDisplayState::Loading);
}

void PanelViewController::searchFinished(const Notification &)
{
    const std::array<qsizetype, 3> counts = topResultCounts();
    // One non-empty list is enough for the results state; showResultsView then closes the gaps of
    // the empty ones.
    const bool any = counts[0] > 0 || counts[1] > 0 || counts[2] > 0;
    // The sizes come from the search lists and not from the tables' models, so the state can be
    // set before the reload fills the rows.
    updatePanelDisplayState(any ? PanelDisplayState::Results : PanelDisplayState::NoResults);
    reloadAllData();
}

void PanelViewController::clearSearchResults(const Notification &)
{
    // Refills from the lists as they stand now, then collapses the panel to its top region.
    reloadAllData();
    updatePanelDisplayState(PanelDisplayState::None);
}

void PanelViewController::updatePanelDisplayState(PanelDisplayState state)
{
    // The loading and no-results states share one view and differ only in the label, so the text
    // has to be set before that view is shown.
    switch (state) {
    case PanelDisplayState::None:
        showPanelOnly();
        break;
    case PanelDisplayState::Loading:
        m_loadingLabel->setText(QLatin1String(kLoadingLabelLoadingMessage));
        showLoadingView();
        break;
    case PanelDisplayState::NoResults:
        m_loadingLabel->setText(QLatin1String(kLoadingLabelNoResultsMessage));
        showLoadingView();
        break;
    case PanelDisplayState::Results:
        showResultsView();
        break;
    }
}

void PanelViewController::showPanelOnly()
{
    // Without the loading view and the sections the window shrinks to the top region, whose height
    // includes the arrow's strip.
    m_constraints.loadingViewHeight = 0;
    zeroSections();
    applyWindowHeight(m_constraints.panelTopHeight);
}

void PanelViewController::showLoadingView()
{
    // The height saved in viewDidLoad, because the constraint itself is zeroed whenever another
    // state is shown.
    m_constraints.loadingViewHeight = m_loadingViewHeight;
    // The loading view takes the place of the results, so the bottom region must not add to the
    // height.
    zeroSections();
    applyWindowHeight(m_constraints.panelTopHeight + m_constraints.loadingViewHeight);
}

void PanelViewController::showResultsView()
{
    m_constraints.loadingViewHeight = 0;
    // Read once, so all sections and the total height are computed from the same counts.
    const std::array<qsizetype, 3> counts = topResultCounts();
    // The running top edge of the next section inside the bottom region; only sections with rows
    // advance it.
    qreal y = 0;
    for (int index = 0; index < 3; ++index) {
        Section &section = m_sections[index];
        // A reference through the member pointer, so the assignments below write straight into
        // m_constraints, where layoutContent reads them.
        PanelSectionConstraints &c = m_constraints.*section.constraints;
        const qsizetype count = counts[index];
        if (count == 0) {
            // The next section moves up into the free space.
            c = PanelSectionConstraints{};
            continue;
        }
        const qreal r = rowHeight(section.table);
        const qreal s = intercellSpacing(section.table);
        const qreal h = m_panelBottomHeaderCellHeight;
        // The spacing lies between rows only. Three rows of 40 with a spacing of 2 give 3 * 40 + 2
        // * 2 = 124; with a header of 24 the section is 148 high and the next one starts 148
        // further down. A count of 0 would give a negative spacing, but it has been handled above.
        const qreal t = count * r + (count - 1) * s;
        c.viewHeight = h + t;
        c.headerHeight = h;
        c.tableHeight = t;
        c.verticalSpace = y;
        y += c.viewHeight;
    }
    // Set again from the saved value, since the other states zero it along with the sections.
    m_constraints.panelBottomPaddingHeight = m_panelBottomPaddingHeight;
    m_constraints.panelBottomHeight = y + m_constraints.panelBottomPaddingHeight;
    applyWindowHeight(m_constraints.panelTopHeight + m_constraints.panelBottomHeight);
}

void PanelViewController::selectSearchField()
{
    // The text is selected so that typing replaces the previous term. The shortcuts are switched
    // off for as long as the field is edited; controlTextDidEndEditing hands them back to the
    // setting.
    m_searchField->becomeFirstResponder();
    if (!m_searchField->text().isEmpty())
        m_searchField->selectAll();
    ShortcutFocusRule::switchOff();
}

void PanelViewController::controlTextDidEndEditing()
{
    // The shortcuts follow the setting again; the focus stays where it is.
    ShortcutFocusRule::restore(nullptr);
}

void PanelViewController::setupHeaderButtons()
{
    // The actions follow the order of m_sections: tracks, albums, Pandora.
    setupHeaderButton(m_sections[0], &PanelViewController::selectedTopTracksButton);
    setupHeaderButton(m_sections[1], &PanelViewController::selectedTopAlbumsButton);
    setupHeaderButton(m_sections[2], &PanelViewController::selectedTopPandoraButton);
}

// A borderless, clear, untitled button over the whole header, on top of its labels; the
// layout gives it the header's size each time it sizes the header (the header has none yet).
void PanelViewController::setupHeaderButton(Section &section, void (PanelViewController::*action)())
{
    auto *button = new QPushButton(section.header);
    button->setFlat(true);
    // A click must not pull the focus onto the button; selectedHeader settles the focus itself.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    button->setGeometry(section.header->rect());
    // The labels are children of the same header, so the button has to lie above them to receive
    // clicks made on the text.
    button->raise();
    connect(button, &QPushButton::clicked, this, action);
    // Kept so that layoutContent can resize it; until then the pointer is null and the layout
    // passes over it.
    section.button = button;
}

void PanelViewController::selectedHeader(const char *notification)
{
    // The panel only announces the choice, and whoever observes the name shows the full list. The
    // focus then leaves the search field as it does after a search.
    NotificationCenter::defaultCenter().post(QLatin1String(notification));
    fixFirstResponderStatus();
}

void PanelViewController::selectedTopTracksButton()
{
    selectedHeader(kDisplaySearchTracksNotification);
}

void PanelViewController::selectedTopAlbumsButton()
{
    selectedHeader(kDisplaySearchAlbumsNotification);
}

void PanelViewController::selectedTopPandoraButton()
{
    selectedHeader(kDisplaySearchPandoraNotification);
}
