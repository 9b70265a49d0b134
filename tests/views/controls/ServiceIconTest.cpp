// The service play icon and the service hover overlay.

#include "platform/UserDefaults.h"
#include "support/EventWait.h"
#include "support/FileOpenWatch.h"
#include "support/PinnedDesktopFolders.h"
#include "support/QtMouseClicks.h"
#include "support/TemporaryXdgFolders.h"
#include "views/controls/ControlRendering.h"
#include "views/controls/HoverButton.h"
#include "views/controls/HoverEvents.h"
#include "views/controls/ImageView.h"
#include "views/controls/SearchResultServiceIcon.h"
#include "views/controls/ServiceHoverView.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Service = MusicItemSourceType;
using HoverEvents::enter;
using HoverEvents::leave;

// A stand-in logo.
QImage logo(const QColor &color)
{
    // QImage compares by content, so a logo made later in the same colour equals the one given to
    // an icon.
    return ControlRendering::solid(color);
}

// Keeps each service asked for, so a test can tell a single request from a repeated one.
class RecordingIconDelegate : public QObject, public SearchResultServiceIconDelegate
{
public:
    QList<Service> plays;
    void serviceIconPlayButtonSelected(Service service) override { plays.append(service); }
};

TEST(SearchResultServiceIcon, TheSharedPlayImagesAreDrawn)
{
    for (const QImage &image :
         {SearchResultServiceIcon::sharedPlayButtonImage(), SearchResultServiceIcon::sharedPlayButtonOnImage(),
          SearchResultServiceIcon::sharedPlayButtonOffImage(), SearchResultServiceIcon::sharedPlayButtonOnPandoraImage()}) {
        ASSERT_FALSE(image.isNull());
        // The size in points, not pixels, so images drawn at a higher pixel ratio pass too.
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(SearchResultServiceIcon::kPlayButtonImageSize));
    }
    // The next test tells the images apart by comparing them, which works only if they differ.
    EXPECT_NE(SearchResultServiceIcon::sharedPlayButtonOnImage(), SearchResultServiceIcon::sharedPlayButtonOffImage());
    EXPECT_NE(SearchResultServiceIcon::sharedPlayButtonOnImage(),
              SearchResultServiceIcon::sharedPlayButtonOnPandoraImage());
}

TEST(SearchResultServiceIcon, EveryAssignmentSetsTheTooltipAndPlayImagesOfItsService)
{
    // The desktop's default music player, named "Test Player", is the local player: none runs.
    TemporaryXdgFolders folders;
    ASSERT_TRUE(folders.isValid());
    // Gives the test its own defaults under the temporary root, so that the settings in use before
    // cannot affect the player's name.
    UserDefaults::setStandard(new UserDefaults(folders.root() + QStringLiteral("/defaults.plist")));
    const struct PutBack {
        // Runs on every way out, including a failed ASSERT. Declared after folders, it resets the
        // defaults before folders is destroyed.
        ~PutBack() { UserDefaults::setStandard(nullptr); }
    } putBack;
    ASSERT_FALSE(folders.writeDesktopEntry(QStringLiteral("trovine-test-player"), QStringLiteral("Test Player"),
                                           QStringLiteral("true"))
                     .isEmpty());
    // From here on the tooltip for iTunes names the entry written above, Test Player, and not the
    // service.
    ASSERT_TRUE(folders.setDefaultMusicPlayer(QStringLiteral("trovine-test-player")));

    const QImage common = SearchResultServiceIcon::sharedPlayButtonOnImage();
    const QImage pandora = SearchResultServiceIcon::sharedPlayButtonOnPandoraImage();
    // Each row assigns its services in turn to a fresh icon, and the last one must win completely.
    // The pairs check for leftovers: AppleMusic has no tooltip, so the one for Spotify or Pandora
    // must be cleared, and Pandora's images must give way to the common ones.
    const struct {
        const char *name;
        QList<Service> assignments;
        QString toolTip;
        bool pandoraImages;
    } rows[] = {
        {"never assigned", {}, QString(), false},
        {"iTunes", {Service::iTunes}, QStringLiteral("Play in Test Player"), false},
        {"Spotify", {Service::Spotify}, QStringLiteral("Play in Spotify"), false},
        {"Rdio", {Service::Rdio}, QStringLiteral("Play in Rdio"), false},
        {"Pandora", {Service::Pandora}, QStringLiteral("Play in Pandora"), true},
        {"Pandora then iTunes", {Service::Pandora, Service::iTunes}, QStringLiteral("Play in Test Player"), false},
        {"Spotify then AppleMusic", {Service::Spotify, Service::AppleMusic}, QString(), false},
        {"Pandora then AppleMusic", {Service::Pandora, Service::AppleMusic}, QString(), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SearchResultServiceIcon icon(QRect(0, 0, 24, 24));
        for (Service service : row.assignments)
            icon.setServiceType(service);
        HoverButton *button = icon.playButton();
        EXPECT_EQ(button->toolTip(), row.toolTip);
        // The common images also apply to an icon that was never assigned a service, so they are
        // in place from construction.
        EXPECT_EQ(button->onImage(), row.pandoraImages ? pandora : common);
        // Pandora uses one picture for on, off and rest, while the other services have a separate
        // image for each.
        EXPECT_EQ(button->offImage(),
                  row.pandoraImages ? pandora : SearchResultServiceIcon::sharedPlayButtonOffImage());
        EXPECT_EQ(button->image(), row.pandoraImages ? pandora : SearchResultServiceIcon::sharedPlayButtonImage());
        // The play button's own hover shows its images for the service.
        enter(*button);
        EXPECT_EQ(button->image(), row.pandoraImages ? pandora : common);
    }

    // The rows of a long list: the player's name is not worked out again for each.
    FileOpenWatch opens({PinnedDesktopFolders::userApplications(), PinnedDesktopFolders::configHome()});
    // The rows above have already looked up the player's name, so not even the first of the 200
    // icons should need to open a file.
    ASSERT_TRUE(opens.isValid());
    for (int row = 0; row < 200; ++row) {
        SearchResultServiceIcon icon(QRect(0, 0, 24, 24));
        icon.setServiceType(Service::iTunes);
        // Shows that the name is still right, not merely that no file was read.
        ASSERT_EQ(icon.playButton()->toolTip(), QStringLiteral("Play in Test Player"));
    }
    // Opening any file in the watched folders would put its name here, so one repeated lookup is
    // enough to fail.
    EXPECT_EQ(opens.takeOpened(), QStringList());
}

TEST(SearchResultServiceIcon, EnteringPutsTheLogoAsideForThePlayButtonAndLeavingBringsItBack)
{
    SearchResultServiceIcon icon(QRect(0, 0, 24, 24));
    EXPECT_EQ(icon.playButton()->geometry(), icon.rect());
    // isHidden reads the button's own flag. The icon is never shown in this test, so isVisible
    // would be false in any case.
    EXPECT_TRUE(icon.playButton()->isHidden());
    icon.setImage(logo(Qt::red));

    enter(icon);
    EXPECT_TRUE(icon.mouseOver());
    // Entering moves the logo into serviceImage and empties the image, leaving only the play
    // button to be seen.
    EXPECT_TRUE(icon.image().isNull());
    EXPECT_FALSE(icon.playButton()->isHidden());

    icon.setImage(logo(Qt::blue)); // shown meanwhile; the first logo stays put aside
    enter(icon);
    // The second enter finds a logo already put aside and keeps it, so blue does not replace red.
    // It still clears the image, and blue is lost.
    EXPECT_EQ(icon.serviceImage(), logo(Qt::red));
    EXPECT_TRUE(icon.image().isNull());

    leave(icon);
    EXPECT_FALSE(icon.mouseOver());
    EXPECT_EQ(icon.image(), logo(Qt::red));
    EXPECT_TRUE(icon.playButton()->isHidden());
}

TEST(SearchResultServiceIcon, LeavingWithNoLogoPutAsideShowsNoImage)
{
    SearchResultServiceIcon icon(QRect(0, 0, 24, 24));
    // A leave with no enter before it must cope with there being nothing to bring back.
    leave(icon);
    EXPECT_TRUE(icon.image().isNull());
    // Entering with no image puts nothing aside, so the leave after it has nothing to restore
    // either.
    enter(icon);
    leave(icon);
    EXPECT_TRUE(icon.image().isNull());
}

TEST(SearchResultServiceIcon, AClickOnThePlayButtonAsksTheDelegateToPlayInTheService)
{
    QWidget window;
    window.resize(100, 60);
    auto *icon = new SearchResultServiceIcon(QRect(20, 20, 24, 24), &window);
    icon->setServiceType(Service::Spotify);
    window.show();
    ASSERT_TRUE(EventWait::until([&] { return icon->isVisible(); }));

    // Starts outside the icon, which covers 20 to 43 both ways, so the move to (30, 30) crosses
    // its edge and causes a real enter.
    QtMouseClicks::move(&window, QPointF(5, 5));
    QtMouseClicks::move(&window, QPointF(30, 30));
    ASSERT_TRUE(icon->mouseOver());
    // The button is hidden until the pointer enters, so the clicks below depend on that hover.
    ASSERT_TRUE(icon->playButton()->isVisible());
    QtMouseClicks::click(icon->playButton()); // no delegate: nothing happens

    RecordingIconDelegate delegate;
    icon->setDelegate(&delegate);
    QtMouseClicks::click(icon->playButton());
    // Exactly one entry: the click made before the delegate was set is not kept and delivered
    // later.
    EXPECT_EQ(delegate.plays, QList<Service>{Service::Spotify});

    QtMouseClicks::move(&window, QPointF(90, 50));
    EXPECT_FALSE(icon->mouseOver());
    EXPECT_TRUE(icon->playButton()->isHidden());
}

TEST(ServiceHoverView, ShowsThePictureOfTheService)
{
    ServiceHoverView overlay;
    // With a null picture, a service would look the same as no service in the rows below, so this
    // is checked first.
    for (const QImage &image :
         {overlay.itunesImage(), overlay.spotifyImage(), overlay.rdioImage(), overlay.pandoraImage()})
        ASSERT_FALSE(image.isNull());
    // AppleMusic shares the picture of iTunes. One overlay goes through all the rows, so the last,
    // with no service, also shows that Pandora's picture is cleared.
    const struct {
        std::optional<Service> service;
        QImage picture;
    } rows[] = {
        {Service::iTunes, overlay.itunesImage()},   {Service::AppleMusic, overlay.itunesImage()},
        {Service::Spotify, overlay.spotifyImage()}, {Service::Rdio, overlay.rdioImage()},
        {Service::Pandora, overlay.pandoraImage()}, {std::nullopt, QImage()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.service ? int(*row.service) : -1);
        overlay.setSourceType(row.service);
        EXPECT_EQ(overlay.imageView()->image(), row.picture);
    }
}

TEST(ServiceHoverView, ShowsItsPictureWhileThePointerIsOverItAndLetsClicksThrough)
{
    QWidget window;
    window.resize(200, 120);
    auto *beneath = new QPushButton(QStringLiteral("Play"), &window);
    beneath->setGeometry(10, 10, 100, 60);
    int clicks = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&] { ++clicks; });
    // Made after the button with the same geometry, so it lies on top and covers it completely.
    auto *overlay = new ServiceHoverView(&window);
    overlay->setGeometry(10, 10, 100, 60);
    overlay->setSourceType(Service::Pandora);
    window.show();
    ASSERT_TRUE(EventWait::until([&] { return overlay->isVisible(); }));
    // Being visible itself, the overlay keeps only its picture hidden until the pointer comes over
    // it.
    EXPECT_TRUE(overlay->imageView()->isHidden());

    QtMouseClicks::move(&window, QPointF(50, 40));
    EXPECT_TRUE(overlay->mouseOver());
    EXPECT_TRUE(overlay->imageView()->isVisible());

    QtMouseClicks::click(&window, QPoint(50, 40));
    // The overlay tracks the pointer yet does not take the click, so the button beneath receives
    // it once.
    EXPECT_EQ(clicks, 1);

    // From x = 10 with a width of 100 the overlay covers 10 to 109, so 110 is the first point
    // outside.
    QtMouseClicks::move(&window, QPointF(110, 40)); // the far edge is outside
    EXPECT_FALSE(overlay->mouseOver());
    EXPECT_TRUE(overlay->imageView()->isHidden());
}

} // namespace
