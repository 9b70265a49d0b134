/*
 * Paints the field's two icons in code and ties the trailing one to the text: textChanged shows or
 * hides it, and triggering it runs clearSearchField(). The other methods decide when
 * ShortcutFocusRule is switched off. A mouse press and becomeFirstResponder() do so
 * unconditionally, while a focus change first asks the rule about its reason.
 */
#include "views/controls/SearchField.h"

#include "views/controls/ShortcutFocusRule.h"

#include <QAction>
#include <QFocusEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kIconSide = 16;
constexpr qreal kIconScale = 2.0; // drawn for high-density screens, scaled down elsewhere

// A 16-point icon drawn by `draw` in `color` with round pens.
QIcon paintedIcon(const QColor &color, const std::function<void(QPainter &)> &draw)
{
    // 16 points at scale 2.0 make a pixmap of 32 by 32 pixels. With the ratio set before the
    // painter is opened, `draw` can keep to coordinates from 0 to 16.
    QPixmap pixmap(int(kIconSide * kIconScale), int(kIconSide * kIconScale));
    pixmap.setDevicePixelRatio(kIconScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    draw(painter);
    return QIcon(pixmap);
}

QIcon magnifierIcon(const QColor &color)
{
    return paintedIcon(color, [](QPainter &painter) {
        painter.drawEllipse(QRectF(3.5, 3.5, 7, 7));
        painter.drawLine(QPointF(9.5, 9.5), QPointF(12.5, 12.5));
    });
}

// A filled disc with a light cross cut out of it, as desktop search fields show.
QIcon cancelIcon(const QColor &color)
{
    return paintedIcon(color, [color](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(2, 2, 12, 12));
        // Clear erases the disc wherever the pen passes, so the field's background shows through
        // the cross. The pen's black is never seen; only its width and shape count.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    });
}

} // namespace

SearchField::SearchField(QWidget *parent)
    : QLineEdit(parent)
{
    const QColor iconColor = palette().color(QPalette::PlaceholderText);
    addAction(magnifierIcon(iconColor), QLineEdit::LeadingPosition);
    m_cancelAction = addAction(cancelIcon(iconColor), QLineEdit::TrailingPosition);
    m_cancelAction->setToolTip(tr("Clear the search"));
    // A new field is empty, and textChanged comes only with a change, so the first state has to be
    // set by hand.
    m_cancelAction->setVisible(false);
    connect(m_cancelAction, &QAction::triggered, this, &SearchField::clearSearchField);
    connect(this, &QLineEdit::textChanged, m_cancelAction,
            [this](const QString &text) { m_cancelAction->setVisible(!text.isEmpty()); });
}

void SearchField::clearSearchField()
{
    // Emptying a field that held text emits textChanged, so the button is already hidden and the
    // text already gone when the handler runs.
    setText(QString());
    if (m_cancelSearch)
        m_cancelSearch();
}

bool SearchField::becomeFirstResponder()
{
    // Done before the enabled test, so the shortcuts go off even when the field is disabled and
    // false is returned.
    ShortcutFocusRule::switchOff();
    if (!isEnabled())
        return false;
    setFocus(Qt::OtherFocusReason);
    return true;
}

void SearchField::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // After the base class, whose own handling of the press places the cursor and would undo a
    // selection made earlier. An empty field has nothing to select.
    if (event->button() == Qt::LeftButton && !text().isEmpty())
        selectAll();
    ShortcutFocusRule::switchOff();
}

void SearchField::focusInEvent(QFocusEvent *event)
{
    if (ShortcutFocusRule::switchesOffOnFocus(event->reason()))
        ShortcutFocusRule::switchOff();
    QLineEdit::focusInEvent(event);
}
