#include "app/AppDelegate.h"
#include "platform/DesktopColorScheme.h"
#include "platform/SymbolicIcon.h"
#include "support/ShellFixture.h"
#include "support/SymbolicIconTheme.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <string>
#include <tuple>

namespace {

// WCAG 2's relative luminance of an sRGB colour, and the contrast ratio of two colours.
double relativeLuminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// How a picture reads on a panel of one colour: every painted pixel laid over the panel as
// the tray host blends it, and its contrast with the bare panel.
struct PanelReading {
    double best = 1.0;
    int painted = 0;
    int contrasting = 0; // pixels at 3:1 or more
};

PanelReading readOn(const QImage &picture, const QColor &panel)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    PanelReading reading;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            const double alpha = pixel.alphaF();
            const QColor shown = QColor::fromRgbF(float(pixel.redF() * alpha + panel.redF() * (1 - alpha)),
                                                  float(pixel.greenF() * alpha + panel.greenF() * (1 - alpha)),
                                                  float(pixel.blueF() * alpha + panel.blueF() * (1 - alpha)));
            const double ratio = contrastRatio(shown, panel);
            ++reading.painted;
            if (ratio >= 3.0)
                ++reading.contrasting;
            reading.best = std::max(reading.best, ratio);
        }
    }
    return reading;
}

// The rectangle of an image's painted (not fully transparent) pixels.
QRect paintedBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// A desktop that prefers dark or light: with no settings portal on the test's bus the
// application palette decides, as it does on a desktop without one.
class SchemePalette
{
public:
    explicit SchemePalette(bool dark)
        : m_saved(QApplication::palette())
    {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Window, dark ? QColor(0x24, 0x24, 0x24) : QColor(0xf6, 0xf5, 0xf4));
        palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
        QApplication::setPalette(palette);
    }
    ~SchemePalette() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

// Installed, the icon is published by its theme name (a panel that recolours symbolic icons
// then draws it itself); from the build tree, where no theme holds it, it has no name. Either
// way its pictures are the program's own, for the hosts that draw pixels: never the theme's
// monochrome file, which is dark on a dark panel.
TEST(StatusIcon, IsNamedOnlyWhereTheThemeHoldsIt)
{
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    TemporaryXdgFolders folders;
    const QString hicolor = folders.dataHome() + QStringLiteral("/icons/hicolor");
    ASSERT_NO_FATAL_FAILURE(writeSymbolicIconTheme(hicolor));

    QImage uninstalledPicture;
    for (const bool installed : {false, true}) {
        if (installed) {
            ASSERT_TRUE(QFile::copy(QString::fromLatin1(AppDelegate::kStatusIconResource),
                                    hicolor + QStringLiteral("/symbolic/apps/co.ferrow.Trovine-symbolic.svg")));
        }
        QIcon::setThemeSearchPaths({folders.dataHome() + QStringLiteral("/icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QIcon icon = SymbolicIcon::make(QString::fromLatin1(AppDelegate::kStatusIconName),
                                              QString::fromLatin1(AppDelegate::kStatusIconPictureResource));
        EXPECT_EQ(icon.name(), installed ? QStringLiteral("co.ferrow.Trovine-symbolic") : QString()) << installed;
        const QImage picture = icon.pixmap(QSize(22, 22)).toImage();
        EXPECT_FALSE(picture.isNull()) << installed;
        if (installed)
            EXPECT_EQ(picture, uninstalledPicture) << "the pictures are the program's own either way";
        else
            uninstalledPicture = picture;
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

struct PanelCase {
    const char *name;
    QRgb colour;
};

// xfce's default dark panel, and a light one.
const PanelCase kPanels[] = {{"DarkPanel", 0x2b2b2b}, {"LightPanel", 0xf0f0f0}};

struct PictureCase {
    int size;
    qreal devicePixelRatio;
};

// The sizes trays show (Qt hands a StatusNotifierItem host pictures from 16 px up; an XEmbed
// tray paints its slot, 16 to 24 px on most panels), once more at twice the pixels for HiDPI.
const PictureCase kPictures[] = {{16, 1}, {22, 1}, {24, 1}, {32, 1}, {16, 2}, {22, 2}, {24, 2}, {32, 2}};

using TrayContrastCase = std::tuple<PanelCase, bool /* dark scheme */, PictureCase>;

class TrayIconContrast : public ShellFixture, public ::testing::WithParamInterface<TrayContrastCase>
{
};

// Run from the build tree no icon theme holds the symbolic icon, and the tray draws the
// program's own pictures on a panel whose colour the desktop's light or dark preference says
// nothing about (GNOME's top bar is dark in either). The pictures read on a dark panel and on
// a light one alike: a good part of them stands at 3:1 or more against the panel.
TEST_P(TrayIconContrast, ThePicturesReadOnThePanel)
{
    const auto &[panel, darkScheme, picture] = GetParam();
    const SchemePalette scheme(darkScheme);
    ASSERT_EQ(DesktopColorScheme::shared().isDark(), darkScheme) << "the desktop's preference is the case's";
    delegate->applicationDidFinishLaunching();

    const QPixmap pixmap = item->m_icon.pixmap(QSize(picture.size, picture.size), picture.devicePixelRatio);
    const QImage image = pixmap.toImage();
    ASSERT_EQ(image.size(), QSize(picture.size, picture.size) * picture.devicePixelRatio);
    const PanelReading reading = readOn(image, QColor::fromRgb(panel.colour));
    ASSERT_GT(reading.painted, 0);
    EXPECT_GE(reading.best, 3.0) << "best contrast " << reading.best << ":1";
    // A speck at 3:1 does not make an icon seen: the shape itself has to stand out.
    EXPECT_GE(reading.contrasting * 5, reading.painted)
        << reading.contrasting << " of " << reading.painted << " pixels at 3:1 or more";
}

std::string trayContrastCaseName(const ::testing::TestParamInfo<TrayContrastCase> &info)
{
    const auto &[panel, darkScheme, picture] = info.param;
    return std::string(panel.name) + (darkScheme ? "DarkScheme" : "LightScheme") + std::to_string(picture.size) + "px"
        + (picture.devicePixelRatio > 1 ? "Dpr2" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TrayIconContrast,
                         ::testing::Combine(::testing::ValuesIn(kPanels), ::testing::Bool(),
                                            ::testing::ValuesIn(kPictures)),
                         trayContrastCaseName);

using TrayIconSlot = ShellFixture;

// An XEmbed tray paints the icon into its slot, which need not be square (trayer's on a 32 px
// panel is 22 wide and 32 high): the round picture keeps its shape, as large as the slot's
// short side and centred, instead of being stretched to fill the slot.
TEST_F(TrayIconSlot, ThePictureKeepsItsShapeInAnUnevenSlot)
{
    delegate->applicationDidFinishLaunching();
    for (const QSize slot : {QSize(22, 32), QSize(32, 22)}) {
        QImage image(slot, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item->m_icon.paint(&painter, image.rect());
        painter.end();
        const QRect painted = paintedBounds(image);
        const int side = std::min(slot.width(), slot.height());
        EXPECT_LE(std::abs(painted.width() - painted.height()), 1)
            << slot.width() << "x" << slot.height() << ": painted " << painted.width() << "x" << painted.height();
        EXPECT_GE(std::min(painted.width(), painted.height()), side - 1) << slot.width() << "x" << slot.height();
        EXPECT_LE(std::abs(painted.center().x() - image.rect().center().x()), 1) << slot.width() << "x" << slot.height();
        EXPECT_LE(std::abs(painted.center().y() - image.rect().center().y()), 1) << slot.width() << "x" << slot.height();
    }
}

} // namespace
