/*
 * Lays one section out from its public numbers and slides its refresh button. Each placement of
 * the button, at once or by a tick of the animation, goes through placeButton, which stores the
 * offset and lays the whole section out again, so the title's width follows the moving button. The
 * numbers are plain fields that trigger nothing, so a caller that changes them has to call
 * applyLayout itself.
 */
#include "views/results/DiscoverSection.h"

#include "views/cells/AlbumCollectionView.h"
#include "views/controls/HoverTextButton.h"

#include <QLabel>
#include <QVariantAnimation>

#include <algorithm>

DiscoverSection::DiscoverSection(AlbumCollectionView *grid, QWidget *parent)
    : QWidget(parent)
    , m_grid(grid)
    , m_headerLabel(new QLabel(this))
    , m_refreshButton(new HoverTextButton(QRect(0, 0, kRefreshButtonWidth, kRefreshButtonHeight), this))
    , m_buttonAnimation(new QVariantAnimation(this))
{
    QFont headerFont = m_headerLabel->font();
    headerFont.setPixelSize(18);
    headerFont.setBold(true);
    m_headerLabel->setFont(headerFont);
    m_headerLabel->setTextFormat(Qt::PlainText);
    m_headerLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_refreshButton->setFontSize(13);
    m_refreshButton->setTitleText(QStringLiteral("Refresh"));
    m_refreshButton->setHasBorder(true);
    m_grid->setParent(this);
    m_buttonAnimation->setDuration(kButtonAnimationMs);
    m_buttonAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_buttonAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { placeButton(qRound(value.toReal())); });
}

void DiscoverSection::animateButtonLeading(int leading)
{
    m_buttonLeadingTarget = leading;
    // An earlier slide is stopped first, or its ticks would move the button away again after a
    // placement at once. A new slide starts from wherever the old one had got to.
    m_buttonAnimation->stop();
    // It slides only from a place that was on screen: the first placement in view is at once.
    const bool seen = m_buttonSeen;
    m_buttonSeen = isVisible();
    if (!seen || !isVisible() || leading == m_buttonLeading) {
        placeButton(leading);
        return;
    }
    m_buttonAnimation->setStartValue(qreal(m_buttonLeading));
    m_buttonAnimation->setEndValue(qreal(leading));
    m_buttonAnimation->start();
}

bool DiscoverSection::buttonAnimating() const
{
    return m_buttonAnimation->state() == QAbstractAnimation::Running;
}

void DiscoverSection::placeButton(int leading)
{
    m_buttonLeading = leading;
    applyLayout();
}

void DiscoverSection::applyLayout()
{
    viewHeight = headerHeight + gridHeight;
    resize(gridWidth, viewHeight);
    const int buttonTop = (headerHeight - kRefreshButtonHeight) / 2;
    m_refreshButton->setGeometry(m_buttonLeading, buttonTop, buttonWidth, kRefreshButtonHeight);
    // A collapsed header hides its title and button along with it.
    m_refreshButton->setVisible(headerHeight >= kRefreshButtonHeight);
    // The title ends where the button begins: a leading of 200 leaves it 183. At the initial
    // leading of 0 the width would be −17, hence the floor.
    m_headerLabel->setGeometry(kTitleInset, 0, std::max(0, m_buttonLeading - kTitleInset), headerHeight);
    m_grid->setGeometry(0, headerHeight, gridWidth, gridHeight);
}
