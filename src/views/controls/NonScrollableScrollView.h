#pragma once

#include <QPointer>
#include <QScrollArea>

// A scroll area for a list placed inside a taller scrolling page: it shows no scroll bars,
// never scrolls itself, and hands every wheel event to scrollingSuperview, which scrolls in its
// place; without one the event is dropped (never passed up to the parent). Main thread only.
class NonScrollableScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit NonScrollableScrollView(QWidget *parent = nullptr);

    QAbstractScrollArea *scrollingSuperview() const { return m_scrollingSuperview.data(); }
    void setScrollingSuperview(QAbstractScrollArea *view) { m_scrollingSuperview = view; }

    // Turns both scroll bars off.
    void hideScrollBars();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<QAbstractScrollArea> m_scrollingSuperview;
};
