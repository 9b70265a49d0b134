#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What the rating and thumbs controls ask of playback: the listener's verdict on the playing
// track. The application's requests go to the shared playback controller, which applies them
// to the player or forwards them to a linked server (playerController()); tests give the
// controls a recording stand-in. Main thread.
class VoteRequests
{
public:
    virtual ~VoteRequests() = default;

    virtual void setiTunesRating(int rating) = 0; // 0, 20, 40, 60, 80 or 100
    virtual void setPandoraThumbsUp() = 0;
    virtual void setPandoraThumbsDown() = 0;

    // The requests to the shared playback controller.
    static VoteRequests &playerController();

    // The whole number under `key` of a vote notification's user info, clamped to
    // [minimum, maximum]; nothing when it is missing, not a number (a text, a Boolean) or a
    // number with a fraction.
    static std::optional<int> wholeNumber(const QVariantMap &userInfo, const QString &key, int minimum, int maximum);
};
