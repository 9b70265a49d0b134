#pragma once

#include <QLineEdit>

#include <functional>

class QAction;

// The search field of the panel and of the main window's toolbar: a line edit with a
// magnifier in front and, while it holds text, a cancel button at its end.
//
// The cancel button runs clearSearchField(): the field is emptied, then the search is
// cancelled and its results cleared through the handler the owner connects
// (setCancelSearch; the search controller's cancelSearch, which posts
// "SearchControllerClearResults"). With no handler only the field is emptied.
//
// Shortcuts: a mouse press (any button) switches them off once the field has handled it; a
// left click into a field that holds text first selects all of it. Taking the focus by Tab,
// Backtab or a mnemonic, and becomeFirstResponder(), switch them off too. Main thread only.
class SearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchField(QWidget *parent = nullptr);

    void setCancelSearch(std::function<void()> cancelSearch) { m_cancelSearch = std::move(cancelSearch); }

    // Empties the field, then cancels and clears the search.
    void clearSearchField();
    // The focus asked for by code that wants the user to type a search now (a window about
    // to show its toolbar field): switches the shortcuts off, then takes the focus. Returns
    // whether the field can take it (false while disabled).
    bool becomeFirstResponder();

    // The cancel button (shown only while the field holds text).
    QAction *cancelAction() const { return m_cancelAction; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QAction *m_cancelAction = nullptr;
    std::function<void()> m_cancelSearch;
};
