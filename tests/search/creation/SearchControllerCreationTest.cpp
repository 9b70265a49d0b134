#include "search/SearchController.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace {

// The controller is made once per process: this program makes it here, on the test's clock.
TEST(SearchControllerCreation, LastSearchTimeStartsAtTheCreationOnTheSchedulersClock)
{
    TestClock clock;
    clock.advance(7000);
    SearchController &controller = SearchController::sharedController();
    EXPECT_DOUBLE_EQ(controller.lastSearchTime(), 7.0);
    EXPECT_TRUE(controller.currentSearchTerm().isEmpty());
    EXPECT_TRUE(controller.searchTracks().isEmpty());
    EXPECT_FALSE(controller.trackSortType().has_value());
    EXPECT_EQ(controller.searchQueue().maxConcurrentOperationCount(), 1);
    clock.advance(1000);
    EXPECT_DOUBLE_EQ(controller.lastSearchTime(), 7.0) << "set once, not read from the clock";
}

} // namespace
