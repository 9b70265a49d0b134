#pragma once

#include <optional>

class QWheelEvent;

// The section the search results navigation bar marks, or Reset for none.
enum class SearchResultNavViewState {
    Reset,
    Songs,
    Albums,
    Pandora,
};

// The bar's three buttons; the raw values are their tags.
enum class SearchResultNavViewButtonType {
    Song = 0,
    Album = 1,
    Pandora = 2,
};

namespace SearchResultNavViewButtonTypes {
// The button type of tag `raw`, or nothing outside 0 to 2.
std::optional<SearchResultNavViewButtonType> fromRawValue(int raw);
} // namespace SearchResultNavViewButtonTypes

// The search results view, told by its navigation bar. Held weakly (WeakDelegate): the
// implementer is a QObject. Called on the main thread.
class SearchResultNavViewDelegate
{
public:
    virtual ~SearchResultNavViewDelegate() = default;
    // The user chose that section: bring it into view.
    virtual void searchResultNavViewButtonSelected(SearchResultNavViewButtonType type) = 0;
    // A wheel event arrived over the bar: scroll the results with it.
    virtual void searchResultWantsToScroll(QWheelEvent *event) = 0;
};
