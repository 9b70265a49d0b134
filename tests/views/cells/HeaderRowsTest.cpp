// The header rows above the song, track-list and Pandora tables.

#include "views/cells/PandoraItemMainHeaderCell.h"
#include "views/cells/SearchHeaderCell.h"
#include "views/cells/TrackListHeaderCell.h"
#include "views/cells/WindowSongCell.h"

#include "support/QtMouseClicks.h"
#include "views/controls/HoverTextButton.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Stands in for the real listener of both header kinds and appends one tag per callback, so the
// list shows which button fired, how often and in what order. The first three tags equal the row
// names of the table in the first test, which compares them directly.
class RecordingHeaderDelegate : public QObject, public SearchHeaderCellDelegate, public PandoraHeaderCellDelegate
{
public:
    QStringList calls;
    void searchHeaderNameSelected() override { calls << QStringLiteral("name"); }
    void searchHeaderArtistSelected() override { calls << QStringLiteral("artist"); }
    void searchHeaderAlbumSelected() override { calls << QStringLiteral("album"); }
    void pandoraHeaderNameSelected() override { calls << QStringLiteral("pandora name"); }
};

HoverTextButtonArrowType arrow(HoverTextButton *button)
{
    return button->arrowType();
}

TEST(SearchHeaderCellTest, EachButtonTellsTheDelegateOnceAndSetsNoArrow)
{
    // Each name serves both as the trace label and as the tag expected from the delegate, so it
    // has to match the recorder's strings exactly.
    const struct {
        const char *name;
        HoverTextButton *(SearchHeaderCell::*button)() const;
    } rows[] = {
        {"name", &SearchHeaderCell::nameButton},
        {"artist", &SearchHeaderCell::artistButton},
        {"album", &SearchHeaderCell::albumButton},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh header and recorder for each button: the list must then equal one single tag,
        // and a click sent twice or to a neighbour's callback would fail the comparison.
        SearchHeaderCell header;
        header.resize(900, SearchHeaderCell::kHeight);
        RecordingHeaderDelegate delegate;
        header.setDelegate(&delegate);
        header.show();
        QtMouseClicks::click((header.*row.button)());
        EXPECT_EQ(delegate.calls, QStringList{QLatin1String(row.name)});
        // The click only reports. The header leaves all three arrows alone, the clicked button's
        // included, so showing a sort direction is up to whoever receives the call.
        EXPECT_EQ(arrow(header.nameButton()), HoverTextButtonArrowType::None);
        EXPECT_EQ(arrow(header.artistButton()), HoverTextButtonArrowType::None);
        EXPECT_EQ(arrow(header.albumButton()), HoverTextButtonArrowType::None);
    }
}

TEST(SearchHeaderCellTest, ClicksWithoutADelegateOrAfterItWentDoNothing)
{
    SearchHeaderCell header;
    header.resize(900, SearchHeaderCell::kHeight);
    header.show();
    // With no delegate set, each handler has to check for null before calling; otherwise these
    // three clicks would crash the test.
    QtMouseClicks::click(header.nameButton());
    QtMouseClicks::click(header.artistButton());
    QtMouseClicks::click(header.albumButton());
    EXPECT_EQ(header.delegate(), nullptr);

    // Held by pointer so that it can be destroyed while the header still lives.
    auto delegate = std::make_unique<RecordingHeaderDelegate>();
    header.setDelegate(delegate.get());
    delegate.reset();
    // Nobody called setDelegate(nullptr) here: the header itself must notice that the object is
    // gone. If it kept the old address, the next click would call into freed memory.
    EXPECT_EQ(header.delegate(), nullptr);
    QtMouseClicks::click(header.artistButton());
}

TEST(SearchHeaderCellTest, ButtonsStandOverTheRowsColumnsOnAWhiteFill)
{
    SearchHeaderCell header;
    header.resize(900, SearchHeaderCell::kHeight);
    header.show();
    // Computed for the same 900 pixels as the header's width. The two numbers must change
    // together, or the columns would be those of another row.
    const WindowSongCell::Columns at = WindowSongCell::columns(900);
    EXPECT_EQ(header.nameButton()->x(), at.titleX);
    EXPECT_EQ(header.artistButton()->x(), at.artistX);
    EXPECT_EQ(header.albumButton()->x(), at.albumX);
    EXPECT_LE(header.nameButton()->width(), at.titleWidth);

    QImage image(header.size(), QImage::Format_ARGB32_Premultiplied);
    // Red marks whatever stays unpainted. DrawWindowBackground is left out of the render flags, so
    // the white has to come from the header's own fill and not from a background added by
    // render().
    image.fill(Qt::red);
    header.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    // 899 is the last column of a 900-pixel row, so the fill must reach the right edge. Row 29
    // needs a header at least 30 pixels high, since a point outside the image yields an invalid
    // colour.
    EXPECT_EQ(image.pixelColor(899, 29), QColor(Qt::white));
}

// The button draws its arrow flush with its right edge: the arrow's left side, measured from
// the title's end, is the gap a reader sees between a column's label and its arrow.
int arrowGap(HoverTextButton *button)
{
    const HoverTextButton::AttributedTitle &title = button->attributedTitle();
    const int titleRight = QFontMetrics(title.font).horizontalAdvance(title.text);
    const int arrowLeft = button->width() - int(std::floor(HoverTextButton::triangleHeightPercentage * button->height()));
    // For example, a button 60 pixels wide with a 10-pixel arrow has its arrow start at 50; a
    // 46-pixel title then leaves a gap of 4. A negative result means that the arrow covers the end
    // of the label.
    return arrowLeft - titleRight;
}

TEST(SortButtonTest, TheArrowSitsJustAfterItsLabelInEveryHeader)
{
    SearchHeaderCell songs;
    songs.resize(900, SearchHeaderCell::kHeight);
    PandoraItemMainHeaderCell pandora;
    pandora.resize(900, PandoraItemMainHeaderCell::kHeight);
    songs.show();
    pandora.show();
    // The table holds plain pointers into the two headers above, which therefore have to outlive
    // the loop.
    const struct {
        const char *name;
        HoverTextButton *button;
    } rows[] = {
        {"title", songs.nameButton()},
        {"artist", songs.artistButton()},
        {"album", songs.albumButton()},
        {"pandora name", pandora.nameButton()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.button->setArrowType(HoverTextButtonArrowType::Down);
        // The range keeps the arrow clear of the text yet close enough to read as part of it. A
        // button stretched over its whole column would fail the upper limit.
        EXPECT_GE(arrowGap(row.button), 2);
        EXPECT_LE(arrowGap(row.button), 6);
    }
}

TEST(PandoraItemMainHeaderCellTest, TheNameButtonTellsTheDelegateOnlyWhileThereIsOne)
{
    PandoraItemMainHeaderCell header;
    header.show();
    // Pressed before a delegate exists. This click must be dropped and not kept for later, which
    // the exact list of two entries below confirms.
    QtMouseClicks::click(header.nameButton());

    RecordingHeaderDelegate delegate;
    header.setDelegate(&delegate);
    QtMouseClicks::click(header.nameButton());
    QtMouseClicks::click(header.nameButton());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("pandora name"), QStringLiteral("pandora name")}));
    EXPECT_EQ(arrow(header.nameButton()), HoverTextButtonArrowType::None);
}

TEST(TrackListHeaderCellTest, TheLeadingGapPlacesTheLabel)
{
    TrackListHeaderCell header;
    header.resize(700, TrackListHeaderCell::kHeight);
    header.show();
    EXPECT_EQ(header.nameLabel()->x(), 0);
    header.setNameLabelLeadingConstraint(120);
    EXPECT_EQ(header.nameLabelLeadingConstraint(), 120);
    EXPECT_EQ(header.nameLabel()->x(), 120);
    // The leading gap is a fixed distance and not a share of the width: after shrinking, the label
    // stays at 120 and gives up width instead, 500 - 120 = 380.
    header.resize(500, TrackListHeaderCell::kHeight);
    EXPECT_EQ(header.nameLabel()->x(), 120);
    EXPECT_EQ(header.nameLabel()->width(), 380);
}

} // namespace
