/*
 * Holds the item of a result row, follows its changes and turns mouse input into row clicks.
 * setMusicItem() wires the item's signals to musicItemUpdated(), and a completed click ends in
 * rowSelected(); subclasses override both. Painting only picks one of two fills by the highlight
 * flag.
 */
#include "views/cells/SearchResultCell.h"

#include "views/cells/ResultPlayRequests.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

SearchResultCell::SearchResultCell(QWidget *parent)
    : QWidget(parent)
{
}

SearchResultCell::~SearchResultCell()
{
    // The item is shared and may outlive the row, so its signals are cut first.
    disconnect(m_imageConnection);
    disconnect(m_sourcesConnection);
}

void SearchResultCell::setMusicItem(const MusicItemPtr &item)
{
    if (item == m_musicItem)
        return;
    disconnect(m_imageConnection);
    disconnect(m_sourcesConnection);
    m_musicItem = item;
    if (!item)
        return;
    // The lambdas hold a raw pointer, because a shared one would let the item's own connections
    // keep it alive. m_musicItem owns the item while they are connected.
    MusicItem *raw = item.get();
    m_imageConnection = connect(raw, &MusicItem::imageChanged, this, [this, raw] { musicItemUpdated(raw); });
    m_sourcesConnection = connect(raw, &MusicItem::sourceTypeChanged, this, [this, raw] { musicItemUpdated(raw); });
}

void SearchResultCell::setHighlighted(bool highlighted)
{
    // Stored before the hooks run, so a hook that reads highlighted() sees the new value.
    m_highlighted = highlighted;
    if (highlighted)
        showHighlightButtons();
    else
        hideHighlightButtons();
    update();
}

ItemSourceType SearchResultCell::availableSources() const
{
    return ResultPlayRequests::current().availableSources();
}

void SearchResultCell::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_highlighted ? m_highlightedColor : m_backgroundColor);
}

// A press that no child took lands here; the click is the release over the row.
void SearchResultCell::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SearchResultCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the row before the release cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        rowSelected();
}
