#pragma once

#include "model/WeakDelegate.h"
#include "views/controls/MouseDownView.h"
#include "views/controls/SearchResultNavViewDelegate.h"

#include <QPointer>

#include <functional>

class QSinglePointEvent;
class ToggleHoverTextButton;

// The bar above the main window's search results: a toggle button per result section (songs,
// albums, Pandora stations; tags 0, 1 and 2, titled by the constants below) in a row from
// the left, on white. The section in view is Selected, sections without results are Disabled,
// a click on a button asks the delegate to bring that section into view, and wheel events over
// the bar go to the delegate, which scrolls the results with them (without a delegate they
// are dropped). A click on the bar outside the buttons follows MouseDownView.
//
// The search results view drives it: it sets itself as delegate, calls setupButtons() before
// each showing (its body runs once in the bar's life), assigns state Reset when a search
// starts or the results are cleared and the section in view while the user scrolls, sets the
// buttons' states itself when a search finishes and then calls updateViewForState(), and
// passes every scroll event to hoverForEvent(). Main thread only.
class SearchResultNavView : public MouseDownView
{
    Q_OBJECT

public:
    inline static const QString kSongsButtonText = QStringLiteral("Songs");
    inline static const QString kAlbumsButtonText = QStringLiteral("Albums");
    inline static const QString kPandoraButtonText = QStringLiteral("Pandora Stations");
    static constexpr int kButtonFontSize = 13;
    static constexpr int kButtonSpacing = 4;

    // How many songs, albums and Pandora stations the last search found.
    struct ResultCounts {
        qsizetype songs = 0;
        qsizetype albums = 0;
        qsizetype pandora = 0;
    };
    using ResultCountSource = std::function<ResultCounts()>;

    explicit SearchResultNavView(QWidget *parent = nullptr);

    ToggleHoverTextButton *songsButton() const { return m_songsButton.data(); }
    ToggleHoverTextButton *albumsButton() const { return m_albumsButton.data(); }
    ToggleHoverTextButton *pandoraButton() const { return m_pandoraButton.data(); }

    SearchResultNavViewDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

    SearchResultNavViewState state() const { return m_state; }
    // A state other than the one held runs updateViewForState(); the same state does nothing.
    void setState(SearchResultNavViewState state);
    bool buttonsSetup() const { return m_buttonsSetup; }

    // Once in the bar's life: each button becomes Normal when its section has results and
    // Disabled when it has none, counted by the search controller.
    void setupButtons();
    // Reset: all three Disabled. A section: its button Selected; another button that is
    // Selected becomes Normal, the others keep their states.
    void updateViewForState();
    // The buttons' action. Nothing for a tag outside 0 to 2 or a Disabled or Selected sender;
    // otherwise the sender becomes Selected, every other button that is not Disabled Normal,
    // and the delegate hears the sender's section. state is left as it was.
    void buttonSelected(ToggleHoverTextButton *sender);
    // Passes the event to each button's hoverForEvent, songs, albums, then Pandora.
    void hoverForEvent(const QSinglePointEvent &event);

    // Where setupButtons() counts the results (the search controller's lists by default).
    void setResultCountSource(ResultCountSource source) { m_resultCounts = std::move(source); }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ToggleHoverTextButton *makeButton(const QString &title, SearchResultNavViewButtonType type);
    void layoutButtons();

    QPointer<ToggleHoverTextButton> m_songsButton;
    QPointer<ToggleHoverTextButton> m_albumsButton;
    QPointer<ToggleHoverTextButton> m_pandoraButton;
    WeakDelegate<SearchResultNavViewDelegate> m_delegate;
    SearchResultNavViewState m_state = SearchResultNavViewState::Reset;
    bool m_buttonsSetup = false;
    ResultCountSource m_resultCounts;
};
