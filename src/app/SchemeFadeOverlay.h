#pragma once

#include "views/controls/ColoredView.h"

#include <memory>

class Timer;

// The old background of a colour-scheme change, laid over the new one and faded out: made
// inside `parent` over its whole area, beneath its other children, it paints `oldColor` with
// an alpha going from 1 to 0 over `durationMs` of scheduler time, then hides and deletes itself. Each
// change makes its own; nothing ticks once it is gone. Main thread only.
class SchemeFadeOverlay : public ColoredView
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;

    SchemeFadeOverlay(const QColor &oldColor, int durationMs, QWidget *parent);
    ~SchemeFadeOverlay() override;

    // The alpha now painted, 1 at the start and 0 at the end.
    qreal opacity() const { return m_opacity; }

private:
    void step();

    QColor m_color;
    int m_durationMs;
    qint64 m_startMs;
    qreal m_opacity = 1;
    std::unique_ptr<Timer> m_timer;
};
