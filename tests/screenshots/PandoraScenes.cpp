// The Pandora stations view: the splash in each sign-in state (and where the web engine cannot
// start), and the station list sorted Z to A with a row under the pointer. The Pandora settings
// pane in its sign-in states and where the web engine cannot start.

#include "screenshots/Scene.h"

#include "players/PandoraController.h"
#include "settings/PandoraSettingsViewController.h"
#include "views/controls/SecureTextField.h"
#include "views/controls/TextField.h"
#include "support/BlankWebViewWindow.h"
#include "support/FakeKeychain.h"
#include "views/results/PandoraResultsViewController.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QUrl>

namespace {

// The states of the stations view. Unavailable differs from Disconnected only in having no window;
// the others are reached by calling the controller as its pages would.
enum class Face { Disconnected, Attempting, Connected, Ready, SortedZA, Unavailable };

// One keychain serves all the controllers made here. It is static because they live on inside the
// returned views, long after the function that made them has ended.
FakeKeychain &pictureKeychain()
{
    static FakeKeychain keychain;
    return keychain;
}

// Nine stations in no particular order, so that sorting visibly moves them. The ids count up from
// "1" to "9" as strings, and the names are read as UTF-8 for the sake of "Björk Radio".
QVariantList pictureStations()
{
    QVariantList stations;
    int id = 0;
    for (const char *name : {"Radiohead Radio", "M83 Radio", "Arcade Fire Radio", "Björk Radio", "Burial Radio",
                             "Massive Attack Radio", "The National Radio", "Bon Iver Radio",
                             "A station whose name is far too long to show in its row at all, however wide"})
        stations << QVariantMap{{QStringLiteral("id"), QString::number(++id)},
                                {QStringLiteral("name"), QString::fromUtf8(name)}};
    return stations;
}

Scene pandoraScene(const QString &name, Face face)
{
    return {name, QSize(900, 560), [face]() -> QWidget * {
                // The bridge on a blank page lives as long as the view; its state is set as the
                // pages it recognises would set it.
                // Without a window: the bridge made where the web engine cannot start.
                std::unique_ptr<WebViewWindow> window;
                // For Unavailable the pointer stays null and is handed to the controller like
                // that.
                if (face != Face::Unavailable)
                    window = std::make_unique<BlankWebViewWindow>();
                auto *pandora = new PandoraController(std::move(window), pictureKeychain());
                auto *view = new PandoraResultsViewController(*pandora);
                // The view needs the controller in its constructor, so the controller is made
                // first and becomes the view's child afterwards. Whoever deletes the returned view
                // then deletes both, the controller only after the view's own destructor has run.
                pandora->setParent(view);
                const QUrl signIn(PandoraController::kPandoraSignInURL());
                switch (face) {
                case Face::Disconnected:
                case Face::Unavailable:
                    break;
                case Face::Ready:
                    pandora->frameLoadFinished(signIn);
                    break;
                // The sign-in page has to be reported as loaded before the login is attempted, so
                // this state is Ready plus one more step.
                case Face::Attempting:
                    pandora->frameLoadFinished(signIn);
                    pandora->attemptLogin(QStringLiteral("listener@example.org"), QStringLiteral("pictured"));
                    break;
                case Face::Connected:
                    pandora->loggedIn();
                    break;
                case Face::SortedZA:
                    pandora->loggedIn();
                    pandora->updateRemoteStations(pictureStations());
                    break;
                }
                view->resize(900, 560);
                view->show();
                QCoreApplication::processEvents();
                // The first call sorts by name and the second turns the order round. Both wait
                // until the view is shown, and the pointer is placed last so that it marks a row
                // of the final order.
                if (face == Face::SortedZA) {
                    view->pandoraHeaderNameSelected();
                    view->pandoraHeaderNameSelected();
                    QCoreApplication::processEvents();
                    view->mouseOverRow(2, view->stationTable());
                }
                return view;
            }};
}

} // namespace

// Signed in, with the stations sorted as they came; for the main window to place.
ResultsViewController *picturedPandoraView()
{
    // The view is returned neither sized nor shown, and the controller goes with it as its child.
    auto *pandora = new PandoraController(std::make_unique<BlankWebViewWindow>(), pictureKeychain());
    auto *view = new PandoraResultsViewController(*pandora);
    pandora->setParent(view);
    pandora->loggedIn();
    pandora->updateRemoteStations(pictureStations());
    return view;
}

namespace {

// The settings pane's states. Unlike the stations view it has a failed login to show, and no
// sorting.
enum class Pane { Ready, Attempting, Connected, Failed, Unavailable };

// The settings pane over a bridge on a blank page, in the state the bridge's pages would put it in.
Scene pandoraPaneScene(const QString &name, Pane state)
{
    return {name, QSize(640, 400), [state]() -> QWidget * {
                std::unique_ptr<WebViewWindow> window;
                if (state != Pane::Unavailable)
                    window = std::make_unique<BlankWebViewWindow>();
                auto *pandora = new PandoraController(std::move(window), pictureKeychain());
                auto *pane = new PandoraSettingsViewController(nullptr, pandora);
                pandora->setParent(pane);
                // The page is reported after the pane exists, and for every state that has a
                // window; pandoraScene() does so only for Ready and Attempting.
                if (state != Pane::Unavailable)
                    pandora->frameLoadFinished(QUrl(PandoraController::kPandoraSignInURL()));
                switch (state) {
                case Pane::Ready:
                    break;
                case Pane::Unavailable:
                    pane->userNameTextField()->setText(QStringLiteral("listener@example.org"));
                    break;
                // The login goes through the pane's own button here. A click on a disabled
                // QPushButton does nothing, so the page load and both fields come first.
                case Pane::Attempting:
                    pane->userNameTextField()->setText(QStringLiteral("listener@example.org"));
                    pane->passwordTextField()->setText(QStringLiteral("pictured"));
                    pane->signInButton()->click();
                    break;
                case Pane::Connected:
                    pane->userNameTextField()->setText(QStringLiteral("listener@example.org"));
                    pandora->loggedIn();
                    break;
                // Only the pane is told of the failure. The controller stays as the loaded sign-in
                // page left it.
                case Pane::Failed:
                    pane->userNameTextField()->setText(QStringLiteral("listener@example.org"));
                    pane->pandoraControllerLoginFailed(
                        QStringLiteral("Your email address and password do not match. Please try again."));
                    break;
                }
                pane->resize(640, 400);
                pane->show();
                QCoreApplication::processEvents();
                return pane;
            }};
}

} // namespace

// Every value of Face and of Pane appears once; a value added to either enum is pictured only when
// it gets a line here.
QList<Scene> pandoraScenes()
{
    return {
        pandoraScene(QStringLiteral("pandora-stations-disconnected"), Face::Disconnected),
        pandoraScene(QStringLiteral("pandora-stations-ready"), Face::Ready),
        pandoraScene(QStringLiteral("pandora-stations-attempting"), Face::Attempting),
        pandoraScene(QStringLiteral("pandora-stations-connected"), Face::Connected),
        pandoraScene(QStringLiteral("pandora-stations-sorted-z-a"), Face::SortedZA),
        pandoraScene(QStringLiteral("pandora-stations-unavailable"), Face::Unavailable),
        pandoraPaneScene(QStringLiteral("settings-pandora-ready"), Pane::Ready),
        pandoraPaneScene(QStringLiteral("settings-pandora-attempting"), Pane::Attempting),
        pandoraPaneScene(QStringLiteral("settings-pandora-connected"), Pane::Connected),
        pandoraPaneScene(QStringLiteral("settings-pandora-failed"), Pane::Failed),
        pandoraPaneScene(QStringLiteral("settings-pandora-unavailable"), Pane::Unavailable),
    };
}
