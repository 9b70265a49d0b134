/*
 * Fades by the scheduler's clock, not by counting ticks, so a late tick skips ahead instead of
 * lengthening the fade.
 */
#include "app/SchemeFadeOverlay.h"

#include "platform/Scheduler.h"

#include <algorithm>

SchemeFadeOverlay::SchemeFadeOverlay(const QColor &oldColor, int durationMs, QWidget *parent)
    : ColoredView(parent)
    , m_color(oldColor)
    , m_durationMs(std::max(durationMs, 1))
    , m_startMs(Scheduler::current().nowMs())
    , m_timer(std::make_unique<Timer>())
{
    setObjectName(QStringLiteral("schemeFadeOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    setBackgroundColor(m_color);
    lower();
    show();
    m_timer->start(kFrameMs, true, this, [this] { step(); });
}

SchemeFadeOverlay::~SchemeFadeOverlay() = default;

void SchemeFadeOverlay::step()
{
    const qint64 elapsed = Scheduler::current().nowMs() - m_startMs;
    if (elapsed >= m_durationMs) {
        m_timer->stop();
        m_opacity = 0;
        hide();
        // Deferred because this runs inside the callback of m_timer, which the destructor
        // destroys.
        deleteLater();
        return;
    }
    // At 75 of 300 ms this gives 0.75, so a colour alpha of 0.8 is painted at 0.6.
    m_opacity = 1.0 - qreal(elapsed) / m_durationMs;
    QColor color = m_color;
    color.setAlphaF(float(m_color.alphaF() * m_opacity));
    setBackgroundColor(color);
}
