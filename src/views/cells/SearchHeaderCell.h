#pragma once

#include "model/WeakDelegate.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "views/controls/HoverTextButton.h"

// What a song table's owner hears of its header: which sort button was clicked. The header
// sends nothing else (no sort kind, no direction); the owner keeps the sort state and sets
// the buttons' arrows itself.
class SearchHeaderCellDelegate
{
public:
    virtual ~SearchHeaderCellDelegate() = default;
    virtual void searchHeaderNameSelected() = 0;
    virtual void searchHeaderArtistSelected() = 0;
    virtual void searchHeaderAlbumSelected() = 0;
};

// The header row above a song table (the search results' Songs table, the favourites): three
// sort buttons, "Title", "Artist" and "Album", standing over the columns of the rows below
// (WindowSongCell::columns), on a white fill. A click on one is passed to the delegate, if
// any, and changes nothing in the header itself. Main thread only.
class SearchHeaderCell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    explicit SearchHeaderCell(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    HoverTextButton *nameButton() const { return m_nameButton; }
    HoverTextButton *artistButton() const { return m_artistButton; }
    HoverTextButton *albumButton() const { return m_albumButton; }

    SearchHeaderCellDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }
    void clearDelegate() { m_delegate.clear(); }

    void nameButtonSelected();
    void artistButtonSelected();
    void albumButtonSelected();

    // A sort button of the header rows: left-aligned title, no border, 12 px.
    static HoverTextButton *makeSortButton(QWidget *header, const QString &title);
    // Places a sort button at `x`, as wide as its title, a small gap and its arrow need (so the
    // arrow sits beside the title) but at most `maxWidth`.
    static void placeSortButton(HoverTextButton *button, int x, int maxWidth, int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor m_backgroundColor = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
    QPointer<HoverTextButton> m_nameButton;
    QPointer<HoverTextButton> m_artistButton;
    QPointer<HoverTextButton> m_albumButton;
    WeakDelegate<SearchHeaderCellDelegate> m_delegate;
};
