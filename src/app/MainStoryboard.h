#pragma once

#include <QHash>
#include <QString>

#include <functional>

class ResultsViewController;

// The result views of the main window, made by identifier ("Search Results View Controller",
// "Discover Results View Controller", …) as the main view controller first needs each. Every
// result view registers its maker here once; standard() holds the shipped ones, and a test
// builds a storyboard of its own. An identifier nobody registered makes nothing (null): the
// main window then shows the views that exist. A test installs a storyboard of its own in place of
// the standard one. Main thread only.
class MainStoryboard
{
public:
    using Maker = std::function<ResultsViewController *()>;

    // The storyboard of the run, with every shipped result view registered.
    static MainStoryboard &standard();
    // The storyboard in force: standard() unless a test installed another.
    static const MainStoryboard &current();
    // Installs `storyboard` (not owned) in place of standard(); nullptr restores it.
    static void install(const MainStoryboard *storyboard);

    void registerViewController(const QString &identifier, Maker maker);
    bool contains(const QString &identifier) const { return m_makers.contains(identifier); }
    // A new controller (unparented) for `identifier`, or null when none is registered.
    ResultsViewController *instantiateController(const QString &identifier) const;

private:
    QHash<QString, Maker> m_makers;
};
