#pragma once

// Controls: the buttons, fields, sliders and loading views every view is built from, and the
// colour scheme (scheme/) taken from the album art.

#include "model/WeakDelegate.h"
#include "views/controls/HoverButtonDelegate.h"
#include "views/controls/HoverControl.h"

#include <QAbstractButton>
#include <QImage>

// An image button that shows onImage while the pointer is over it and offImage otherwise,
// following the hover mechanism (HoverControl). The owner gives it the image it shows at
// first (setImage, normally the off image), onImage, offImage and a delegate; writing onImage
// or offImage does not change the shown image, the next hover change does. A null image is
// an absent one: the button then shows nothing. The shown image is scaled proportionally to
// fit the button and centred. Main thread only.
class HoverButton : public HoverControl<QAbstractButton>
{
    Q_OBJECT

public:
    explicit HoverButton(QWidget *parent = nullptr);
    // Created in `frame` (its geometry within `parent`).
    explicit HoverButton(const QRect &frame, QWidget *parent = nullptr);

    QImage onImage() const { return m_onImage; }
    void setOnImage(const QImage &image) { m_onImage = image; }
    QImage offImage() const { return m_offImage; }
    void setOffImage(const QImage &image) { m_offImage = image; }

    // The image shown now.
    QImage image() const { return m_image; }
    void setImage(const QImage &image);

    HoverButtonDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

    // Shows onImage while hovered, else offImage.
    virtual void toggleImages();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseOverAssigned() override;
    void updateHoverLook() override { toggleImages(); }

private:
    QImage m_onImage;
    QImage m_offImage;
    QImage m_image;
    WeakDelegate<HoverButtonDelegate> m_delegate;
};
