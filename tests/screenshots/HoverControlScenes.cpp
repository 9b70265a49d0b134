// The hover-aware controls in their fixture states: at rest, under the pointer, and in each
// state their owners give them.

#include "screenshots/Scene.h"

#include "views/controls/BundleImage.h"
#include "views/controls/HoverButton.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/HoverView.h"
#include "views/controls/ImageView.h"
#include "views/controls/SearchResultNavView.h"
#include "views/controls/SearchResultServiceIcon.h"
#include "views/controls/ServiceHoverView.h"
#include "views/controls/ToggleHoverTextButton.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>

namespace {

// The pointer comes over `widget`, as Qt tells it.
void pointerOver(QWidget *widget)
{
    // The centre serves as both the local and the window position, and only the global one is
    // mapped. sendEvent delivers at once, so the event can live on the stack and the widget has
    // handled it on return. No leave event follows, so nothing here ends the hover.
    const QPointF centre = QRectF(widget->rect()).center();
    QEnterEvent event(centre, centre, widget->mapToGlobal(centre));
    QCoreApplication::sendEvent(widget, &event);
}

// The parent owns the label, so the returned pointer can be ignored. The position is in the
// parent's coordinates.
QLabel *caption(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    // No layout sizes these labels, so without this a caption could be cut off at the default
    // size.
    label->adjustSize();
    return label;
}

// A stand-in logo for an icon: a plain disc in the service's colour.
QImage logo(const QColor &color)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners around the disc have to be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    // Drawn in pixels, as the ratio is still 1: a disc of 40 with a margin of 4 on each side of
    // the 48.
    painter.drawEllipse(QRectF(4, 4, 40, 40));
    painter.end();
    // Makes the 48 pixels count as 24 units, the size of the icon's rectangle. Set before
    // painting, it would double the drawing coordinates and push the disc out of the image.
    image.setDevicePixelRatio(2);
    return image;
}

// An overlay pictured as the pointer leaves it: hovered, whatever the renderer's pointer does.
class HoveredServiceHoverView : public ServiceHoverView
{
public:
    using ServiceHoverView::ServiceHoverView;

protected:
    // Keeps the base class's filter from running, so a real pointer event cannot undo the
    // setMouseOver(true) of the scene. Returning false lets the event go on to its widget.
    bool eventFilter(QObject *, QEvent *) override { return false; }
};

} // namespace

// The widgets are made later, when a scene's function runs, so those functions must not refer to
// locals of this one.
QList<Scene> hoverControlScenes()
{
    QList<Scene> scenes;

    scenes << Scene{QStringLiteral("hover-button"), QSize(200, 60), [] {
                        auto *root = new QWidget;
                        int x = 20;
                        for (bool hovered : {false, true}) {
                            auto *button = new HoverButton(QRect(x, 8, 24, 24), root);
                            button->setOnImage(SearchResultServiceIcon::sharedPlayButtonOnImage());
                            button->setOffImage(SearchResultServiceIcon::sharedPlayButtonOffImage());
                            // Both buttons start from the off image; any change to the second
                            // comes from its enter event, which is sent once both images are in
                            // place.
                            button->setImage(button->offImage());
                            if (hovered)
                                pointerOver(button);
                            caption(root, hovered ? QStringLiteral("hovered") : QStringLiteral("at rest"), x - 10, 38);
                            x += 90;
                        }
                        return root;
                    }};

    scenes << Scene{QStringLiteral("hover-text-button"), QSize(330, 100), [] {
                        auto *root = new QWidget;
                        auto *rest = new HoverTextButton(QRect(10, 10, 150, 30), root);
                        rest->setTitleText(QStringLiteral("Show More"));
                        // Same title and size as the button at rest, so the enter event alone
                        // accounts for any difference between the two.
                        auto *hovered = new HoverTextButton(QRect(170, 10, 150, 30), root);
                        hovered->setTitleText(QStringLiteral("Show More"));
                        pointerOver(hovered);
                        // The lower row pictures the borderless form with an arrow: one pointing
                        // down, one up, and one up under the pointer. The last ends at 230 + 90 =
                        // 320, inside the width of 330.
                        auto *down = new HoverTextButton(QRect(10, 58, 100, 20), root);
                        down->setHasBorder(false);
                        down->setFontSize(13);
                        down->setShouldCenter(false);
                        down->setTitleText(QStringLiteral("Name"));
                        down->setArrowType(HoverTextButtonArrowType::Down);
                        auto *up = new HoverTextButton(QRect(120, 58, 100, 20), root);
                        up->setHasBorder(false);
                        up->setFontSize(13);
                        up->setShouldCenter(false);
                        up->setTitleText(QStringLiteral("Artist"));
                        up->setArrowType(HoverTextButtonArrowType::Up);
                        auto *upHovered = new HoverTextButton(QRect(230, 58, 90, 20), root);
                        upHovered->setHasBorder(false);
                        upHovered->setFontSize(13);
                        upHovered->setShouldCenter(false);
                        upHovered->setTitleText(QStringLiteral("Album"));
                        upHovered->setArrowType(HoverTextButtonArrowType::Up);
                        pointerOver(upHovered);
                        return root;
                    }};

    scenes << Scene{QStringLiteral("toggle-hover-text-button"), QSize(560, 70), [] {
                        auto *root = new QWidget;
                        int x = 10;
                        const struct {
                            const char *label;
                            // Empty means that setButtonState is not called at all, which pictures
                            // a new button separately from one set to Disabled.
                            std::optional<ToggleHoverTextButtonState> state;
                        } rows[] = {{"never set", std::nullopt},
                                    {"Disabled", ToggleHoverTextButtonState::Disabled},
                                    {"Normal", ToggleHoverTextButtonState::Normal},
                                    {"Hovered", ToggleHoverTextButtonState::Hovered},
                                    {"Selected", ToggleHoverTextButtonState::Selected}};
                        for (const auto &row : rows) {
                            auto *button = new ToggleHoverTextButton(QRect(x, 10, 100, 28), root);
                            button->setHasBorder(false);
                            button->setFontSize(13);
                            button->setTitleText(QStringLiteral("Albums"));
                            if (row.state)
                                button->setButtonState(*row.state);
                            caption(root, QLatin1String(row.label), x + 4, 44);
                            // Five buttons of 100 with gaps of 10 run from x = 10 to 550 in a
                            // scene 560 wide; a sixth needs a wider scene.
                            x += 110;
                        }
                        return root;
                    }};

    scenes << Scene{QStringLiteral("hover-view"), QSize(340, 60), [] {
                        auto *root = new QWidget;
                        for (bool hovered : {false, true}) {
                            auto *strip = new HoverView(root);
                            // The strips start at 10 and 175 and are 155 wide, which leaves 10
                            // between them and 10 at the right edge of 340.
                            strip->setGeometry(10 + (hovered ? 165 : 0), 10, 155, 40);
                            // Both colours are set before the enter event, so the strip already
                            // has its highlight colour when the hover begins.
                            strip->setNormalColor(QColor(0xf4, 0xf4, 0xf4));
                            strip->setHighlightColor(QColor(0xd6, 0xea, 0xf8));
                            if (hovered)
                                pointerOver(strip);
                            // The strip is the parent here, not the root, so the text lies on top
                            // of it and 8, 12 is counted from the strip's corner.
                            caption(strip, hovered ? QStringLiteral("ALBUMS (hovered)") : QStringLiteral("SONGS"), 8, 12);
                        }
                        return root;
                    }};

    scenes << Scene{QStringLiteral("search-result-service-icon"), QSize(340, 60), [] {
                        auto *root = new QWidget;
                        // Two rows use the same service and logo and differ only in the hover. The
                        // Pandora row and the last one are hovered too, each with another service.
                        const struct {
                            const char *label;
                            MusicItemSourceType service;
                            QColor logo;
                            bool hovered;
                        } rows[] = {{"logo", MusicItemSourceType::Spotify, QColor(0x2e, 0x9e, 0x58), false},
                                    {"hovered", MusicItemSourceType::Spotify, QColor(0x2e, 0x9e, 0x58), true},
                                    {"Pandora", MusicItemSourceType::Pandora, QColor(0x2f, 0x4a, 0x7a), true},
                                    {"play hovered", MusicItemSourceType::iTunes, QColor(0xd1, 0x46, 0x6f), true}};
                        int x = 20;
                        for (const auto &row : rows) {
                            auto *icon = new SearchResultServiceIcon(QRect(x, 8, 24, 24), root);
                            // The call reaches the function above; the struct's member of the same
                            // name is only found through a row.
                            icon->setImage(logo(row.logo));
                            icon->setServiceType(row.service);
                            if (row.hovered)
                                pointerOver(icon);
                            // An enter event goes only to the widget it is sent to, so the play
                            // button needs its own after the icon's. The row is picked by its
                            // label text: rename the label in the table and this hover is lost
                            // unless the name here changes too.
                            if (QLatin1String(row.label) == QLatin1String("play hovered"))
                                pointerOver(icon->playButton());
                            caption(root, QLatin1String(row.label), x - 14, 38);
                            x += 80;
                        }
                        return root;
                    }};

    scenes << Scene{QStringLiteral("service-hover-view"), QSize(380, 90), [] {
                        auto *root = new QWidget;
                        int x = 10;
                        for (MusicItemSourceType service : {MusicItemSourceType::iTunes, MusicItemSourceType::Spotify,
                                                            MusicItemSourceType::Rdio, MusicItemSourceType::Pandora,
                                                            MusicItemSourceType::AppleMusic}) {
                            // The five overlays are 56 wide and start 72 apart, so the last begins
                            // at 298 and ends at 354, inside the 380 of the scene.
                            auto *overlay = new HoveredServiceHoverView(root);
                            overlay->setGeometry(x, 10, 56, 56);
                            overlay->setSourceType(service);
                            // Sets the hover directly instead of through pointerOver, as the
                            // subclass ignores the events its filter is given.
                            overlay->setMouseOver(true);
                            caption(root, MusicItemSource::rawValue(service), x, 70);
                            x += 72;
                        }
                        return root;
                    }};

    // Calling it makes no bar: it returns a function that makes one for the scene. That function
    // copies the counts and state, since these parameters are gone by the time it runs.
    const auto navBar = [](SearchResultNavView::ResultCounts counts, SearchResultNavViewState state) {
        return [counts, state] {
            auto *bar = new SearchResultNavView;
            // The count source comes first, so that the buttons and the update below can already
            // ask for the counts.
            bar->setResultCountSource([counts] { return counts; });
            bar->setupButtons();
            bar->setState(state);
            bar->updateViewForState(); // as the results view does after setting the buttons
            // The cast makes the deduced return type QWidget *, which is why the hovered scene has
            // to cast back to reach the songs button.
            return static_cast<QWidget *>(bar);
        };
    };
    scenes << Scene{QStringLiteral("search-result-nav-view-reset"), QSize(400, 30),
                    navBar({3, 2, 1}, SearchResultNavViewState::Reset)}
           << Scene{QStringLiteral("search-result-nav-view-songs"), QSize(400, 30),
                    navBar({3, 2, 0}, SearchResultNavViewState::Songs)}
           << Scene{QStringLiteral("search-result-nav-view-albums-songs-hovered"), QSize(400, 30), [navBar] {
                        // Two calls: the first makes the builder, the second runs it and gives the
                        // finished bar. navBar is captured by copy, as the local is gone when the
                        // scene is built.
                        QWidget *bar = navBar({3, 2, 1}, SearchResultNavViewState::Albums)();
                        // Set last, after the builder has run updateViewForState, so that update
                        // cannot replace it. The bar's own state stays Albums; only the songs
                        // button is changed. The cast holds because the builder made a
                        // SearchResultNavView.
                        static_cast<SearchResultNavView *>(bar)->songsButton()->setButtonState(
                            ToggleHoverTextButtonState::Hovered);
                        return bar;
                    }};
    return scenes;
}
