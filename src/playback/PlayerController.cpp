#include "playback/PlayerController.h"

#include "model/Track.h"

#include <QCoreApplication>
#include <QThread>

PlayerController &PlayerController::sharedController()
{
    // A function-local static is made exactly once even when first reached from two threads.
    static PlayerController *const instance = [] {
        auto *controller = new PlayerController;
        if (auto *app = QCoreApplication::instance(); app && controller->thread() != app->thread())
            controller->moveToThread(app->thread());
        return controller;
    }();
    return *instance;
}

PlayerController::PlayerController(QObject *parent)
    : QObject(parent)
{
}

std::shared_ptr<MusicPlayer> PlayerController::remotePlayer() const
{
    std::lock_guard lock(m_remotePlayerMutex);
    return m_remotePlayer;
}

void PlayerController::setRemotePlayer(std::shared_ptr<MusicPlayer> player)
{
    std::shared_ptr<MusicPlayer> previous;
    {
        std::lock_guard lock(m_remotePlayerMutex);
        previous = std::exchange(m_remotePlayer, std::move(player));
    }
    // `previous` is released here, outside the lock.
}

void PlayerController::setCurrentTrack(std::shared_ptr<Track> track)
{
    m_currentTrack = std::move(track);
}
