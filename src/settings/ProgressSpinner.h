#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning progress indicator: twelve spokes turning while animated, nothing drawn
// and no timer running while stopped. Main thread only.
class ProgressSpinner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFrameIntervalMs = 80;
    static constexpr int kSpokes = 12;

    explicit ProgressSpinner(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
