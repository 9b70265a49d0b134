#pragma once

#include <QPointer>
#include <QWidget>

#include <QLabel>

// The header row of an album's track list: one title label whose leading gap the track-list
// view sets (nameLabelLeadingConstraint) so that it lines up with the titles of the rows
// below, and hides when the rows' icon group has no width. No behaviour of its own. Main
// thread only.
class TrackListHeaderCell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    explicit TrackListHeaderCell(QWidget *parent = nullptr);

    QLabel *nameLabel() const { return m_nameLabel; }
    qreal nameLabelLeadingConstraint() const { return m_nameLabelLeading; }
    void setNameLabelLeadingConstraint(qreal leading);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLabel();

    QPointer<QLabel> m_nameLabel;
    qreal m_nameLabelLeading = 0;
};
