/*
 * Keeps three section buttons in step with the search results. Their states are written from three
 * sides: setupButtons() from the result counts, updateViewForState() from m_state, and
 * buttonSelected() from a click, which then tells the delegate. The buttons themselves remember
 * which sections are Disabled, so moving the selection away from a button must not overwrite that.
 * The buttons are held by QPointer, and each use after construction allows for one that has been
 * deleted.
 */
#include "views/controls/SearchResultNavView.h"

#include "search/SearchController.h"
#include "views/controls/ToggleHoverTextButton.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

std::optional<SearchResultNavViewButtonType> SearchResultNavViewButtonTypes::fromRawValue(int raw)
{
    // Tested before the cast, which would let other numbers through: tag 1 gives Album, tags -1
    // and 3 give nothing.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return SearchResultNavViewButtonType(raw);
}

namespace {

SearchResultNavView::ResultCounts searchControllerCounts()
{
    const SearchController &search = SearchController::sharedController();
    // Filled by position, so the order must stay that of ResultCounts: songs, albums, pandora.
    return {search.searchTracks().size(), search.searchAlbums().size(), search.searchPandora().size()};
}

ToggleHoverTextButtonState stateForCount(qsizetype count)
{
    // Disabled does more than change the look: buttonSelected() ignores such a sender and passes
    // over such a button when it moves the selection.
    return count > 0 ? ToggleHoverTextButtonState::Normal : ToggleHoverTextButtonState::Disabled;
}

} // namespace

SearchResultNavView::SearchResultNavView(QWidget *parent)
    : MouseDownView(parent)
    , m_resultCounts(searchControllerCounts)
{
    // The bar's layout: three buttons, untouched in state until the results view sets them.
    m_songsButton = makeButton(kSongsButtonText, SearchResultNavViewButtonType::Song);
    m_albumsButton = makeButton(kAlbumsButtonText, SearchResultNavViewButtonType::Album);
    m_pandoraButton = makeButton(kPandoraButtonText, SearchResultNavViewButtonType::Pandora);
    layoutButtons();
}

ToggleHoverTextButton *SearchResultNavView::makeButton(const QString &title, SearchResultNavViewButtonType type)
{
    auto *button = new ToggleHoverTextButton(this);
    // The tag is how buttonSelected() finds the section again, so it must be a raw value that
    // fromRawValue() accepts.
    button->setTag(int(type));
    button->setHasBorder(false);
    button->setFontSize(kButtonFontSize);
    button->setTitleText(title);
    // A click on the bar leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QAbstractButton::clicked, this, [this, button] { buttonSelected(button); });
    return button;
}

void SearchResultNavView::layoutButtons()
{
    int x = 0;
    // Each button is as wide as its size hint. Widths of 50 and 60 put the three at x = 0, 54 and
    // 118. A deleted button does not advance x, so the next one takes its place without a gap.
    for (ToggleHoverTextButton *button : {songsButton(), albumsButton(), pandoraButton()}) {
        if (!button)
            continue;
        const int width = button->sizeHint().width();
        button->setGeometry(x, 0, width, height());
        x += width + kButtonSpacing;
    }
}

void SearchResultNavView::setState(SearchResultNavViewState state)
{
    // A new bar already holds Reset, so assigning Reset to it returns here and leaves the buttons'
    // states alone.
    if (state == m_state)
        return;
    // Stored before the update, which reads m_state.
    m_state = state;
    updateViewForState();
}

void SearchResultNavView::setupButtons()
{
    if (m_buttonsSetup)
        return;
    m_buttonsSetup = true;
    // The source is asked only in this one run; a source set afterwards has no effect.
    const ResultCounts counts = m_resultCounts();
    if (songsButton())
        songsButton()->setButtonState(stateForCount(counts.songs));
    if (albumsButton())
        albumsButton()->setButtonState(stateForCount(counts.albums));
    if (pandoraButton())
        pandoraButton()->setButtonState(stateForCount(counts.pandora));
}

void SearchResultNavView::updateViewForState()
{
    // Stays null if the section's button has been deleted. The loop below skips null buttons, so
    // then none is marked and an old selection still goes back to Normal.
    ToggleHoverTextButton *marked = nullptr;
    switch (m_state) {
    case SearchResultNavViewState::Reset:
        for (ToggleHoverTextButton *button : {songsButton(), albumsButton(), pandoraButton()}) {
            if (button)
                button->setButtonState(ToggleHoverTextButtonState::Disabled);
        }
        return;
    case SearchResultNavViewState::Songs:
        marked = songsButton();
        break;
    case SearchResultNavViewState::Albums:
        marked = albumsButton();
        break;
    case SearchResultNavViewState::Pandora:
        marked = pandoraButton();
        break;
    }
    for (ToggleHoverTextButton *button : {songsButton(), albumsButton(), pandoraButton()}) {
        if (!button)
            continue;
        // The marked button becomes Selected even if it was Disabled. With Songs Selected and
        // Albums Disabled, state Pandora leaves Songs Normal, Albums Disabled and Pandora
        // Selected.
        if (button == marked)
            button->setButtonState(ToggleHoverTextButtonState::Selected);
        else if (button->buttonState() == ToggleHoverTextButtonState::Selected)
            button->setButtonState(ToggleHoverTextButtonState::Normal);
    }
}

void SearchResultNavView::buttonSelected(ToggleHoverTextButton *sender)
{
    if (!sender)
        return;
    const std::optional<SearchResultNavViewButtonType> type = SearchResultNavViewButtonTypes::fromRawValue(sender->tag());
    if (!type)
        return;
    // A second click on the section already chosen ends here, so the delegate is not told again.
    if (sender->buttonState() == ToggleHoverTextButtonState::Disabled ||
        sender->buttonState() == ToggleHoverTextButtonState::Selected)
        return;
    for (ToggleHoverTextButton *button : {songsButton(), albumsButton(), pandoraButton()}) {
        if (!button || button->buttonState() == ToggleHoverTextButtonState::Disabled)
            continue;
        // With Songs Selected, Albums Normal and Pandora Disabled, a click on Albums gives Songs
        // Normal and Albums Selected, and Pandora is passed over.
        button->setButtonState(button->tag() == sender->tag() ? ToggleHoverTextButtonState::Selected
                                                               : ToggleHoverTextButtonState::Normal);
    }
    // Told last, so the delegate finds the buttons already showing the new choice. As m_state is
    // not written here, the delegate's own setState() for this section still counts as a change if
    // another was held.
    if (SearchResultNavViewDelegate *delegate = m_delegate.get())
        delegate->searchResultNavViewButtonSelected(*type);
}

void SearchResultNavView::hoverForEvent(const QSinglePointEvent &event)
{
    for (ToggleHoverTextButton *button : {songsButton(), albumsButton(), pandoraButton()}) {
        if (button)
            button->hoverForEvent(event);
    }
}

void SearchResultNavView::wheelEvent(QWheelEvent *event)
{
    // Handed over, never passed up: without a delegate the event ends here.
    event->accept();
    if (SearchResultNavViewDelegate *delegate = m_delegate.get())
        delegate->searchResultWantsToScroll(event);
}

void SearchResultNavView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}

void SearchResultNavView::resizeEvent(QResizeEvent *event)
{
    // The buttons take the bar's full height, so they are laid out again at each new size.
    layoutButtons();
    MouseDownView::resizeEvent(event);
}
