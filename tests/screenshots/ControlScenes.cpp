// The themed controls in their fixture states.

#include "screenshots/Scene.h"

#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ColoredView.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/MolloLoadingView.h"
#include "views/controls/SearchField.h"
#include "views/controls/SecureTextField.h"
#include "views/controls/SystemFont.h"
#include "views/controls/TextField.h"
#include "views/controls/TriangleButtonView.h"
#include "views/controls/TriangleView.h"
#include "views/controls/VCTextFieldCell.h"

#include <QLabel>
#include <QPainter>

namespace {

// A top-level widget for children placed by hand.
QWidget *stage()
{
    return new QWidget;
}

// Works for a field class that can be built on a parent widget and has setText and
// setPlaceholderText. The geometry is tied to the scene size: 12 + 216 + 12 = 240 across and 8 +
// 24 + 8 = 40 down.
template <typename Field>
Scene fieldScene(const QString &name, const QString &text, const QString &placeholder = QString())
{
    // The strings are captured by value, because the function runs after fieldScene has returned
    // and its reference parameters may be gone.
    return {name, QSize(240, 40), [text, placeholder] {
                QWidget *root = stage();
                // The root owns the field, so whoever takes the returned root frees both by
                // deleting it.
                auto *field = new Field(root);
                field->setGeometry(12, 8, 216, 24);
                field->setText(text);
                field->setPlaceholderText(placeholder);
                return root;
            }};
}

// Three frames of the heights the centring is defined by, outlined, each with its text.
class CenteredTextRows : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        // Text, frame and colour are arguments of each draw call, so one const cell serves all the
        // rows.
        const VCTextFieldCell cell(SystemFont::font(13));
        QPainter painter(this);
        // With these heights the frames start at y = 6, 44, 83 and 101, and the last one ends at
        // 145. Another row or a greater height needs a taller scene than the 160 given in
        // controlScenes.
        qreal y = 6;
        for (int height : {30, 31, 10, 44}) {
            const QRectF frame(8, y, width() - 16, height);
            painter.setPen(QColor(0xb0, 0xb0, 0xb0));
            // A one-pixel pen draws the right and bottom edges just outside the rectangle. Taking
            // one off each keeps the outline inside the very frame that the cell centres its text
            // in.
            painter.drawRect(frame.adjusted(0, 0, -1, -1));
            cell.drawInteriorWithFrame(painter, frame,
                                       QStringLiteral("Frame %1 high, centred line of text").arg(height),
                                       Qt::black);
            y += height + 8;
        }
    }
};

// The loading view after `ticks` ticks, its note resting at the default offset.
Scene loadingScene(const QString &name, int ticks)
{
    return {name, QSize(140, 140), [ticks] {
                auto *view = new MolloLoadingView;
                // Ticks the view by hand, so no real time has to pass. With 0 ticks the view is
                // pictured as it was constructed.
                for (int i = 0; i < ticks; ++i)
                    view->updateFrames();
                return view;
            },
            Qt::white};
}

} // namespace

// No widget is made here: each scene holds a function that builds its widgets when it is called.
QList<Scene> controlScenes()
{
    QList<Scene> scenes;
    scenes << fieldScene<TextField>(QStringLiteral("text-field"), QStringLiteral("Living Room"))
           << fieldScene<TextField>(QStringLiteral("text-field-empty"), QString(), QStringLiteral("Host name"))
           << fieldScene<SecureTextField>(QStringLiteral("secure-text-field"), QStringLiteral("correct horse"))
           << fieldScene<SearchField>(QStringLiteral("search-field-empty"), QString(), QStringLiteral("Search"))
           << fieldScene<SearchField>(QStringLiteral("search-field-text"), QStringLiteral("Radiohead"))
           << fieldScene<HackSearchField>(QStringLiteral("hack-search-field"), QString());

    scenes << Scene{QStringLiteral("click-through-text-field"), QSize(240, 96), [] {
                        QWidget *root = stage();
                        auto *plain = new ClickThroughTextField(root);
                        plain->setGeometry(12, 8, 216, 20);
                        plain->setText(QStringLiteral("A plain label"));
                        auto *bordered = new ClickThroughTextField(root);
                        bordered->setGeometry(12, 36, 216, 20);
                        bordered->setText(QStringLiteral("Bordered, grey text"));
                        bordered->setBordered(true);
                        bordered->setTextColor(QColor(0x66, 0x66, 0x66));
                        // Copied only after the border and grey text are set, so the copy is made
                        // from a field that differs from a new one. The calls below change the
                        // border, text and background, but neither the size nor the text colour,
                        // so those two show what copyThis gave.
                        ClickThroughTextField *filled = bordered->copyThis(root);
                        filled->move(12, 64);
                        filled->setBordered(false);
                        filled->setText(QStringLiteral("Copied, with a background"));
                        filled->setBackgroundColor(QColor(0xff, 0xf1, 0xa8));
                        filled->setDrawsBackground(true);
                        return root;
                    }};

    scenes << Scene{QStringLiteral("vc-text-field-cell"), QSize(300, 160), [] { return new CenteredTextRows; },
                    Qt::white};

    scenes << Scene{QStringLiteral("colored-view"), QSize(240, 80), [] {
                        QWidget *root = stage();
                        // Gets no colour, so it pictures the view's own default.
                        auto *white = new ColoredView(root);
                        white->setGeometry(12, 12, 100, 56);
                        auto *red = new ColoredView(root);
                        red->setGeometry(128, 12, 100, 56);
                        red->setBackgroundColor(Qt::red);
                        // Translucent: the red beneath shows through, with no hole.
                        auto *translucent = new ColoredView(red);
                        // Placed in the red view's coordinates, not the root's: 20 + 60 + 20 = 100
                        // and 14 + 28 + 14 = 56 centre it there.
                        translucent->setGeometry(20, 14, 60, 28);
                        // At half opacity over pure red the blend is (0.6, 0.2, 0.3); for the red
                        // channel, 0.5 × 0.2 + 0.5 × 1 = 0.6.
                        translucent->setBackgroundColor(QColor::fromRgbF(0.2, 0.4, 0.6, 0.5));
                        return root;
                    }};

    scenes << Scene{QStringLiteral("triangle-view"), QSize(200, 60), [] {
                        QWidget *root = stage();
                        // Keeps the default colour, while the second triangle sets its own.
                        auto *panelPointer = new TriangleView(root);
                        panelPointer->setGeometry(20, 20, 40, 10);
                        auto *dark = new TriangleView(root);
                        dark->setGeometry(90, 10, 80, 40);
                        dark->setBackgroundColor(QColor(0x33, 0x33, 0x33));
                        return root;
                    },
                    QColor(0x9a, 0xb8, 0xd6)};

    scenes << Scene{QStringLiteral("triangle-button-view"), QSize(220, 72), [] {
                        QWidget *root = stage();
                        qreal y = 8;
                        for (int height : {20, 26}) {
                            // The 180 is only a starting width; the height is final. The second
                            // button starts at 8 + 20 + 10 = 38 and ends at 64, inside the 72 of
                            // the scene.
                            auto *button = new TriangleButtonView(QRect(12, int(y), 180, height), root);
                            const QString label = QStringLiteral("Living Room Mac");
                            // Measured with the button's own font, from the label that is set
                            // further down, so the width follows the font in use rather than a
                            // fixed number.
                            const int width = button->textField()->fontMetrics().horizontalAdvance(label) + 8 +
                                              int(button->triangleWidth());
                            button->resize(width, height);
                            button->resizeToWidth(width);
                            button->textField()->setText(label);
                            y += height + 10;
                        }
                        return root;
                    }};

    // Each scene ticks a new view from zero, so the counts do not add up from one to the next. The
    // last two are a single tick apart, 75 and 76, to catch the change between two frames.
    scenes << loadingScene(QStringLiteral("mollo-loading-view-rest"), 0)
           << loadingScene(QStringLiteral("mollo-loading-view-note-rising"), 12)
           << loadingScene(QStringLiteral("mollo-loading-view-note-hidden"), 30)
           << loadingScene(QStringLiteral("mollo-loading-view-frame-2"), 75)
           << loadingScene(QStringLiteral("mollo-loading-view-frame-3"), 76);
    return scenes;
}
