#pragma once

#include <QWidget>

// The panel's content until its own view exists: a white body with the pointer triangle,
// which follows "Update Triangle Constraint" ({"offset", "opensUpward"}): the tip sits at
// kPanelTriangleOffset + offset from the left edge, kept inside the body, on the top edge of a
// panel that drops down and on the bottom edge of one that opens upward. Main thread only.
class PanelPlaceholderView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTriangleWidth = 22;
    static constexpr int kTriangleHeight = 11;

    explicit PanelPlaceholderView(QWidget *parent = nullptr);
    ~PanelPlaceholderView() override;

    qreal tipX() const;
    bool pointsDown() const { return m_opensUpward; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_offset = 0;
    bool m_opensUpward = false;
    quint64 m_observer = 0;
};
