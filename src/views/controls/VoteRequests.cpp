/*
 * Passes rating and thumbs requests straight on to the shared playback controller, and reads whole
 * numbers out of notification user info for the controls.
 */
#include "views/controls/VoteRequests.h"

#include "model/PeerDictionary.h"
#include "playback/PlayerController.h"

#include <cmath>

namespace {

class PlayerControllerVoteRequests : public VoteRequests
{
public:
    void setiTunesRating(int rating) override { PlayerController::sharedController().setiTunesRating(rating); }
    void setPandoraThumbsUp() override { PlayerController::sharedController().setPandoraThumbsUp(); }
    void setPandoraThumbsDown() override { PlayerController::sharedController().setPandoraThumbsDown(); }
};

} // namespace

VoteRequests &VoteRequests::playerController()
{
    static PlayerControllerVoteRequests requests;
    return requests;
}

std::optional<int> VoteRequests::wholeNumber(const QVariantMap &userInfo, const QString &key, int minimum, int maximum)
{
    const QVariant value = userInfo.value(key);
    // A fraction is turned away here, before the integer lookup: 59.5 gives nothing, 60.0 goes on.
    // Infinity equals its own truncation, so it needs the separate finiteness test.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double real = value.toDouble();
        if (!std::isfinite(real) || std::trunc(real) != real)
            return std::nullopt;
    }
    const std::optional<qint64> number = PeerDictionary::integer(userInfo, key, minimum, maximum);
    if (!number)
        return std::nullopt;
    // The limits are ints, so the clamped value fits.
    return int(*number);
}
