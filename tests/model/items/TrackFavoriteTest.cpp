#include "app/LocalStoreStack.h"
#include "model/CoreDataController.h"
#include "model/Favorite.h"
#include "platform/ManagedObjectContext.h"
#include "model/Track.h"
#include "platform/ObjectContextProvider.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

namespace {

// A real store in a temporary data folder, installed as the application's store.
class TrackFavoriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xdg.isValid());
        ObjectContextProvider::setApplication(&m_stack);
        ASSERT_NE(m_stack.managedObjectContext(), nullptr);
    }
    void TearDown() override { ObjectContextProvider::setApplication(nullptr); }

    static TrackPtr track(const QString &album)
    {
        return Track::UnknownTrack(QStringLiteral("id"), QStringLiteral("Song"), album,
                                   QStringLiteral("Band"), 100, false, 1);
    }

    TemporaryXdgFolders m_xdg;
    LocalStoreStack m_stack;
};

TEST_F(TrackFavoriteTest, AskTheStoreByExactTextsWithoutTouchingTheLink)
{
    const TrackPtr liked = track(QStringLiteral("Record"));
    EXPECT_FALSE(liked->isFavoriteTrack());

    // Stored straight into the context (fetches see unsaved records), so no save and none of
    // the work that follows a save runs.
    const auto context = m_stack.managedObjectContext();
    const auto favorite = std::dynamic_pointer_cast<Favorite>(
        context->insertNewObject(QLatin1String(Favorite::kEntityName)));
    ASSERT_NE(favorite, nullptr);
    favorite->setTrackName(liked->name());
    favorite->setTrackAlbum(liked->albumName());
    favorite->setTrackArtist(liked->artistName());

    // Another object with the same texts and no favourite link is a favourite too.
    const TrackPtr sameTexts = track(QStringLiteral("Record"));
    EXPECT_TRUE(sameTexts->isFavoriteTrack());
    EXPECT_EQ(sameTexts->favorite(), nullptr);
    EXPECT_TRUE(liked->isFavoriteTrack());
    // The store compares exactly: another letter case is another favourite.
    EXPECT_FALSE(track(QStringLiteral("RECORD"))->isFavoriteTrack());

    context->deleteObject(favorite);
    EXPECT_FALSE(sameTexts->isFavoriteTrack());
}

} // namespace
