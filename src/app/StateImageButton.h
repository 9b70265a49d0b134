#pragma once

#include "views/controls/ImageButton.h"

// An image button with a second image for its on state: a checkable button that draws
// alternateImage() while checked and image() otherwise (the play/pause, mute and heart
// buttons of the now-playing bar). Clicks toggle nothing by themselves: the owner sets the
// state from what the button controls. Main thread only.
class StateImageButton : public ImageButton
{
    Q_OBJECT

public:
    explicit StateImageButton(QWidget *parent = nullptr);

    QImage alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage &image);
    // On (checked) or off, as the owner reads it from what the button controls.
    void setState(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    QImage m_alternateImage;
};
