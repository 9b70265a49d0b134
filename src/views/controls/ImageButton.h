#pragma once

#include <QAbstractButton>
#include <QImage>

// A borderless button that shows one image, scaled proportionally to fit and centred (as
// ImageView does), with the pointing-hand cursor and a tag its owner reads in its click
// handler. Writing the image repaints the button. Main thread only.
class ImageButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ImageButton(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    int m_tag = 0;
};
