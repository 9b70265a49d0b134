// The mouse-over table and the two scroll views.

#include "support/EventWait.h"
#include "support/QtMouseClicks.h"
#include "views/controls/HoverEvents.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/controls/MouseOverTableView.h"
#include "views/controls/NonScrollableScrollView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

using HoverEvents::wheelAt;

// Row under a viewport y is (y + scroll value) / 20, rounded down: y 45 unscrolled is row 2.
constexpr int kRowHeight = 20;

// Both callbacks write to one list, so a test sees their order too. A pointer over no row arrives
// as "-1" through mouseOverRow, while a leave arrives as "nothing".
class RecordingTableDelegate : public QObject, public MouseOverTableViewDelegate
{
public:
    QStringList calls;
    void mouseOverRow(int row, MouseOverTableView *) override { calls.append(QString::number(row)); }
    void mouseOverNothing(MouseOverTableView *) override { calls.append(QStringLiteral("nothing")); }
};

// A table of `rows` rows 20 high in one column across its width, no headers or frame, so that
// its viewport's coordinates are the table's.
struct TableFixture {
    explicit TableFixture(int rows, QSize size = QSize(200, 200))
    {
        model.setRowCount(rows);
        model.setColumnCount(1);
        // The window owns the table and deletes it as its child. The window is the first member
        // and so is destroyed last, which means the delegate and the model go before the table
        // does.
        table = new MouseOverTableView(&window);
        table->setModel(&model);
        table->setFrameShape(QFrame::NoFrame);
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        // Fixed sections keep the rows at the height set next, whatever their contents, so the
        // tests can work out rows from y alone.
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(kRowHeight);
        // Makes the scroll bar count pixels, so that setting it to kRowHeight moves the content by
        // exactly one row.
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The offset of 20 leaves a strip of window around the table for the pointer to rest
        // outside it. moveTo adds the same 20 to its coordinates.
        table->setGeometry(QRect(QPoint(20, 20), size));
        table->setMouseOverTableViewDelegate(&delegate);
        window.resize(size + QSize(100, 100));
    }

    void show()
    {
        window.show();
        // A failed ASSERT returns from the function it stands in, so this wait needs a void
        // function and cannot be part of the constructor.
        ASSERT_TRUE(EventWait::until([&] { return table->viewport()->isVisible(); }));
        QtMouseClicks::move(&window, QPointF(5, 5)); // start outside the table
    }

    // The pointer moved to `y` in the table, 50 points from its left.
    void moveTo(qreal y) { QtMouseClicks::move(&window, QPointF(70, 20 + y)); }

    QWidget window;
    QStandardItemModel model;
    MouseOverTableView *table = nullptr;
    RecordingTableDelegate delegate;
};

TEST(MouseOverTableView, ReportsEachRowOnceWhileThePointerMovesInsideAndNothingOnLeaving)
{
    TableFixture fixture(5);
    fixture.show();

    fixture.moveTo(5);
    fixture.moveTo(15); // same row
    fixture.moveTo(25);
    fixture.moveTo(150); // below the last row
    fixture.moveTo(160);
    // Five rows end at y = 100, so 150 and 160 are both over no row. That counts as a change of
    // row like any other and is reported once, as -1.
    EXPECT_EQ(fixture.delegate.calls, (QStringList{"0", "1", "-1"}));
    // Over the empty area below the rows the pointer is still inside the view; only a leave clears
    // this flag.
    EXPECT_TRUE(fixture.table->mouseOverView());
    EXPECT_EQ(fixture.table->lastRow(), -1);

    fixture.delegate.calls.clear();
    fixture.moveTo(25);
    QtMouseClicks::move(&fixture.window, QPointF(5, 5));
    EXPECT_FALSE(fixture.table->mouseOverView());
    // The leave forgets the row. Without that, coming back to row 1 would look like no change and
    // go unreported.
    EXPECT_EQ(fixture.table->lastRow(), -1);
    fixture.moveTo(25); // the row before the leave is reported again
    EXPECT_EQ(fixture.delegate.calls, (QStringList{"1", "nothing", "1"}));
}

TEST(MouseOverTableView, ALeaveReportsNothingEvenWithNoRowReportedBefore)
{
    TableFixture fixture(5);
    // The table has never been shown or entered, so the report depends on neither an enter nor an
    // earlier row.
    HoverEvents::leave(*fixture.table);
    EXPECT_EQ(fixture.delegate.calls, QStringList{"nothing"});
}

TEST(MouseOverTableView, MovesWhileOutsideReportNothingButHoverForEventDoes)
{
    TableFixture fixture(5);
    const QPointF point(50, 45);
    QMouseEvent move(QEvent::MouseMove, point, fixture.table->viewport()->mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sent straight to the viewport with no enter event before it, so the table does not take the
    // pointer to be inside and ignores the move.
    QCoreApplication::sendEvent(fixture.table->viewport(), &move);
    EXPECT_TRUE(fixture.delegate.calls.isEmpty());

    // hoverForEvent goes by the event's position alone and needs no enter event: y 45 lies in row
    // 2, which spans 40 to 59.
    fixture.table->hoverForEvent(wheelAt(*fixture.table->viewport(), point));
    EXPECT_EQ(fixture.delegate.calls, QStringList{"2"});
    EXPECT_EQ(fixture.table->lastRow(), 2);
}

TEST(MouseOverTableView, AScrollUnderAStillPointerReportsOnlyANewRow)
{
    // Ten rows are 200 high in a table of 60, which leaves room to scroll.
    TableFixture fixture(10, QSize(200, 60));
    fixture.show();
    const QPointF point(50, 30);
    fixture.table->hoverForEvent(wheelAt(*fixture.table->viewport(), point));
    fixture.table->hoverForEvent(wheelAt(*fixture.table->viewport(), point));
    // The point stays at y 30, which was row 1 and is now 50 into the content, row 2. The scroll
    // itself reports nothing; the next hoverForEvent finds the new row.
    fixture.table->verticalScrollBar()->setValue(kRowHeight);
    fixture.table->hoverForEvent(wheelAt(*fixture.table->viewport(), point));
    fixture.table->hoverForEvent(wheelAt(*fixture.table->viewport(), point));
    EXPECT_EQ(fixture.delegate.calls, (QStringList{"1", "2"}));

    // Beside the columns is over no row.
    fixture.table->hoverForEvent(wheelAt(*fixture.table->viewport(), QPointF(200, 30)));
    // y 30 is level with row 2, but x 200 is past the column's right end, so the position counts
    // as no row.
    EXPECT_EQ(fixture.delegate.calls.last(), QStringLiteral("-1"));
}

// A scroll area over content taller than itself.
template <typename ScrollView>
ScrollView *tallScrollView(QWidget *parent, int contentHeight = 1000)
{
    auto *view = new ScrollView(parent);
    auto *content = new QWidget;
    // Fixed at more than the view's height of 100, so there is a range to scroll and a value of 0
    // means that the view did not move.
    content->setFixedSize(180, contentHeight);
    // The scroll area takes ownership of the content, and the parent owns the scroll area, so
    // callers delete neither.
    view->setWidget(content);
    view->setGeometry(0, 0, 200, 100);
    return view;
}

// Notes the scroll bar's value at the moment of each call, which tells whether the content had
// already moved. scrollBar must be set before the first wheel event, as the callback uses it
// unchecked.
class RecordingScrollDelegate : public QObject, public MouseOverScrollViewDelegate
{
public:
    QList<int> valuesSeen;
    QScrollBar *scrollBar = nullptr;
    void mouseOverScrollViewDidScroll(QWheelEvent *) override { valuesSeen.append(scrollBar->value()); }
};

TEST(MouseOverScrollView, TellsItsDelegateAfterTheContentMovedAndScrollsWithoutOne)
{
    QWidget window;
    window.resize(200, 100);
    auto *view = tallScrollView<MouseOverScrollView>(&window);
    window.show();
    ASSERT_TRUE(EventWait::until([&] { return view->isVisible(); }));

    QtMouseClicks::wheel(view->viewport(), QPointF(50, 50));
    const int afterFirst = view->verticalScrollBar()->value();
    EXPECT_GT(afterFirst, 0);

    RecordingScrollDelegate delegate;
    delegate.scrollBar = view->verticalScrollBar();
    view->setMouseOverScrollViewDelegate(&delegate);
    QtMouseClicks::wheel(view->viewport(), QPointF(50, 50));
    // Fatal on purpose: the lines below read the first entry, which an empty list does not have.
    ASSERT_EQ(delegate.valuesSeen.size(), 1);
    EXPECT_GT(delegate.valuesSeen.first(), afterFirst);
    // The value seen in the callback is also the final one, so the delegate is called after the
    // scroll, not before or halfway through it.
    EXPECT_EQ(delegate.valuesSeen.first(), view->verticalScrollBar()->value());
}

TEST(NonScrollableScrollView, HandsTheWheelToItsScrollingSuperviewAndNeverScrollsItself)
{
    QWidget window;
    window.resize(200, 100);
    auto *page = tallScrollView<MouseOverScrollView>(&window);
    // The list lies inside the page's content and has 600 of its own in a height of 100, so it
    // could scroll if it took the wheel for itself.
    auto *list = tallScrollView<NonScrollableScrollView>(page->widget(), 600);
    list->setScrollingSuperview(page);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    RecordingScrollDelegate delegate;
    delegate.scrollBar = page->verticalScrollBar();
    page->setMouseOverScrollViewDelegate(&delegate);
    window.show();
    ASSERT_TRUE(EventWait::until([&] { return list->isVisible(); }));

    QtMouseClicks::wheel(list->viewport(), QPointF(50, 50));
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
    // The page handles the wheel passed on to it like one of its own, so its delegate hears of it,
    // once.
    EXPECT_EQ(delegate.valuesSeen.size(), 1);
}

TEST(NonScrollableScrollView, WithoutAScrollingSuperviewTheWheelIsDropped)
{
    QWidget window;
    window.resize(200, 100);
    auto *page = tallScrollView<MouseOverScrollView>(&window);
    // The page is the list's ancestor here but was not set as its scrolling superview, and being
    // an ancestor is not enough.
    auto *list = tallScrollView<NonScrollableScrollView>(page->widget(), 600);
    window.show();
    ASSERT_TRUE(EventWait::until([&] { return list->isVisible(); }));

    QtMouseClicks::wheel(list->viewport(), QPointF(50, 50));
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // Qt offers an ignored wheel event to the parent widget, so a page still at 0 shows that the
    // list keeps the event without using it.
    EXPECT_EQ(page->verticalScrollBar()->value(), 0); // not passed up either
}

} // namespace
