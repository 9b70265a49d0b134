#include "app/MainStoryboard.h"

#include "views/results/ResultsViewController.h"

MainStoryboard &MainStoryboard::standard()
{
    static MainStoryboard storyboard = [] {
        MainStoryboard shipped;
        // The result views register here as they are built.
        return shipped;
    }();
    return storyboard;
}

namespace {
const MainStoryboard *gInstalled = nullptr;
} // namespace

const MainStoryboard &MainStoryboard::current()
{
    return gInstalled ? *gInstalled : standard();
}

void MainStoryboard::install(const MainStoryboard *storyboard)
{
    gInstalled = storyboard;
}

void MainStoryboard::registerViewController(const QString &identifier, Maker maker)
{
    m_makers.insert(identifier, std::move(maker));
}

ResultsViewController *MainStoryboard::instantiateController(const QString &identifier) const
{
    const auto found = m_makers.constFind(identifier);
    return found == m_makers.constEnd() ? nullptr : (*found)();
}
