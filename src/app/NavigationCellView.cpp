#include "app/NavigationCellView.h"

#include "views/controls/SystemFont.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kTextInset = 14;
constexpr int kTitlePixelSize = 13;

// Momentary, borderless and untitled: it only turns a click on the row into its action.
class RowButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

NavigationCellView::NavigationCellView(QWidget *parent)
    : QWidget(parent)
    , m_textField(new QLabel(this))
    , m_button(new RowButton(this))
{
    m_textField->setFont(SystemFont::font(kTitlePixelSize));
    m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a table the text would take the table's text role; the title keeps its own.
    m_textField->setForegroundRole(QPalette::WindowText);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->raise();
}

void NavigationCellView::setText(const QString &text)
{
    m_textField->setText(text);
}

QString NavigationCellView::text() const
{
    return m_textField->text();
}

void NavigationCellView::setTextColor(const QColor &color)
{
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::WindowText, color);
    m_textField->setPalette(palette);
}

QColor NavigationCellView::textColor() const
{
    return m_textField->palette().color(QPalette::WindowText);
}

void NavigationCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_textField->setGeometry(rect().adjusted(kTextInset, 0, -kTextInset, 0));
    m_button->setGeometry(rect());
}
