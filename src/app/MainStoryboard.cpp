/*
 * Keeps a table from identifier to maker and calls the maker on request, so a result view is built
 * when it is asked for and not before. Callers go through current(), which picks the installed
 * table or else the standard one, and then through instantiateController().
 */
#include "app/MainStoryboard.h"

#include "app/MainViewController.h"
#include "views/results/DiscoverResultsViewController.h"
#include "views/results/MyLikesResultsViewController.h"
#include "views/results/NewReleasesResultsViewController.h"
#include "views/results/PandoraResultsViewController.h"
#include "views/results/ResultsViewController.h"
#include "views/results/SearchResultsViewController.h"
#include "views/results/TopAlbumsResultsViewController.h"
#include "views/results/TrackListViewController.h"

MainStoryboard &MainStoryboard::standard()
{
    // The lambda runs once, at the first call, and fills the table before anyone can see it.
    static MainStoryboard storyboard = [] {
        using MVC = MainViewController;
        MainStoryboard shipped;
        const auto add = [&shipped](const char *identifier, Maker maker) {
            shipped.registerViewController(QLatin1String(identifier), std::move(maker));
        };
        add(MVC::kSearchResultsIdentifier, [] { return new SearchResultsViewController; });
        add(MVC::kDiscoverResultsIdentifier, [] { return new DiscoverResultsViewController; });
        add(MVC::kNewReleasesResultsIdentifier, [] { return new NewReleasesResultsViewController; });
        add(MVC::kTopAlbumsResultsIdentifier, [] { return new TopAlbumsResultsViewController; });
        add(MVC::kMyLikesResultsIdentifier, [] { return new MyLikesResultsViewController; });
        add(MVC::kPandoraResultsIdentifier, [] { return new PandoraResultsViewController; });
        add(MVC::kTrackListIdentifier, [] { return new TrackListViewController; });
        return shipped;
    }();
    return storyboard;
}

namespace {
const MainStoryboard *gInstalled = nullptr;
} // namespace

const MainStoryboard &MainStoryboard::current()
{
    // The installed storyboard is not owned: it must live until install() is called with another
    // one or with null.
    return gInstalled ? *gInstalled : standard();
}

void MainStoryboard::install(const MainStoryboard *storyboard)
{
    gInstalled = storyboard;
}

void MainStoryboard::registerViewController(const QString &identifier, Maker maker)
{
    // Registering an identifier a second time replaces its earlier maker.
    m_makers.insert(identifier, std::move(maker));
}

ResultsViewController *MainStoryboard::instantiateController(const QString &identifier) const
{
    const auto found = m_makers.constFind(identifier);
    // Each call runs the maker again, so two calls give two controllers; the caller has to parent
    // or delete what it gets.
    return found == m_makers.constEnd() ? nullptr : (*found)();
}
