#pragma once

#include "model/WeakDelegate.h"
#include "views/controls/HoverControl.h"
#include "views/controls/HoverTextButtonDelegate.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

class QPainter;

// The sort arrow at a HoverTextButton's right edge.
enum class HoverTextButtonArrowType {
    None,
    Up,
    Down,
};

// A push button that draws its own title, titleText, in onColor (link blue) while the pointer
// is over it and offColor (black) otherwise, following the hover mechanism (HoverControl)
// with toggleTextColor() as its look. It may wear a rounded border in the same colour and a
// small sort arrow at its right edge.
//
// The title shown is always titleText: a new button shows an empty title (the construction
// runs toggleTextColor once). Writing titleText, fontSize or shouldCenter rebuilds the title
// (toggleTextColor); writing hasBorder runs updateBorder(); writing arrowType repaints;
// writing onColor, offColor or drawColor only stores the colour, shown at the next
// toggleTextColor.
//
// The border is that of a layer behind the title: width 1 and corner radius 0.15 x the height
// the button has when it is created (or at the next updateBorder(); a later resize keeps the
// radius), in black until toggleTextColor first runs, then in drawColor.
//
// Painting: the arrow, then the title over it, then the border. Main thread only.
class HoverTextButton : public HoverControl<QAbstractButton>
{
    Q_OBJECT

public:
    static constexpr qreal triangleHeightPercentage = 0.315;
    static constexpr qreal triangleYDownOffsetPercentage = 0.0825;
    static constexpr qreal triangleYUpOffsetPercentage = 0.09;

    // The title as last built: its text and the colour, font and alignment it is drawn in.
    struct AttributedTitle {
        QString text;
        QColor color;
        QFont font;
        Qt::Alignment alignment = Qt::AlignHCenter;
    };

    explicit HoverTextButton(QWidget *parent = nullptr);
    // Created in `frame` (its geometry within `parent`): the border's radius follows its height.
    explicit HoverTextButton(const QRect &frame, QWidget *parent = nullptr);

    HoverTextButtonArrowType arrowType() const { return m_arrowType; }
    void setArrowType(HoverTextButtonArrowType type);
    QColor onColor() const { return m_onColor; }
    void setOnColor(const QColor &color) { m_onColor = color; }
    QColor offColor() const { return m_offColor; }
    void setOffColor(const QColor &color) { m_offColor = color; }
    QColor drawColor() const { return m_drawColor; }
    void setDrawColor(const QColor &color) { m_drawColor = color; }
    QString titleText() const { return m_titleText; }
    void setTitleText(const QString &text);
    bool hasBorder() const { return m_hasBorder; }
    void setHasBorder(bool hasBorder);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size);
    bool shouldCenter() const { return m_shouldCenter; }
    void setShouldCenter(bool center);
    // A number the owner tells its buttons apart by.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    HoverTextButtonDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

    // The border as it stands.
    qreal borderWidth() const { return m_borderWidth; }
    qreal cornerRadius() const { return m_cornerRadius; }
    QColor borderColor() const { return m_borderColor; }
    const AttributedTitle &attributedTitle() const { return m_attributedTitle; }

    // With a border: width 1 and radius 0.15 x the current height; without: both 0. The
    // border's colour stays.
    virtual void updateBorder();
    // drawColor becomes onColor while hovered, else offColor; the border takes it; the title
    // is rebuilt from titleText in drawColor, centred or left-aligned by shouldCenter, in the
    // regular system font at fontSize. Repaints.
    virtual void toggleTextColor();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The arrow, the title and the border, in the button's coordinates.
    void paintContent(QPainter &painter);
    void mouseOverAssigned() override;
    void updateHoverLook() override { toggleTextColor(); }

    void setAttributedTitle(const AttributedTitle &title);
    QFont titleFont(bool bold) const;

private:
    HoverTextButtonArrowType m_arrowType = HoverTextButtonArrowType::None;
    QColor m_onColor = QColor::fromRgbF(0.0, 0.67, 0.87, 1.0);
    QColor m_offColor = Qt::black;
    QColor m_drawColor = Qt::black;
    QString m_titleText;
    bool m_hasBorder = true;
    qreal m_fontSize = 15;
    bool m_shouldCenter = true;
    int m_tag = 0;
    WeakDelegate<HoverTextButtonDelegate> m_delegate;

    qreal m_borderWidth = 0;
    qreal m_cornerRadius = 0;
    QColor m_borderColor = Qt::black;
    AttributedTitle m_attributedTitle;
};
