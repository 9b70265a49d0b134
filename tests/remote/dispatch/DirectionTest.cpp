/*
 * Checks which remote actions are carried out depending on the connection they come from. The main
 * test sends each action covered here from five kinds of connection, with a payload that would
 * have an effect, and looks whether effects() grew. No growth therefore means that the sender was
 * refused and not that the message was empty. The other tests pin the directions of chosen actions
 * and cover an empty handle and absent targets.
 */
#include "DispatchFixture.h"

#include "remote/RemoteActionDirection.h"

namespace {

QVariantMap trackDictionary()
{
    return {{"id", "1"}, {"iTunesPlayKey", "00AB00CD00EF0012"}, {"trackName", "T"}, {"albumName", "A"},
            {"artistName", "R"}, {"duration", 240}, {"explicit", false}, {"number", 2}};
}

QVariantMap albumDictionary()
{
    return {{"id", "1"}, {"iTunesPlayKey", "iTunes"}, {"albumName", "A"}, {"artistName", "R"}};
}

// A payload with which each action this dispatcher carries out has a visible effect.
QVariantMap validPayload(RemoteAction action)
{
    const QVariantMap pandora{{"pandoraDictionary", QVariantMap{{"id", "s1"}, {"name", "Jazz"}}}};
    switch (action) {
    case RemoteAction::albumArtChanged:
        return {{"useDefault", true}};
    case RemoteAction::setVolume:
        return {{"volume", 30}};
    case RemoteAction::playTrack:
        return {{"trackDictionary", trackDictionary()}, {"source", "iTunes"}, {"ClientAddress", "127.0.0.1"}};
    case RemoteAction::playAlbum:
        return {{"albumDictionary", albumDictionary()}, {"source", "iTunes"}, {"ClientAddress", "127.0.0.1"}};
    case RemoteAction::findAndPlayTrack:
        return {{"trackDictionary", trackDictionary()}};
    case RemoteAction::findAndPlayAlbum:
        return {{"albumDictionary", albumDictionary()}};
    case RemoteAction::showAlert:
        return {{"title", "T"}, {"message", "M"}};
    case RemoteAction::requestBroadcast:
        return {{"Iam", "trovinelk"}, {"ClientAddress", "127.0.0.1"}};
    case RemoteAction::notifyAddedToFavorites:
    case RemoteAction::reportAddedToFavorites:
        return {{"userName", "Den"}};
    case RemoteAction::playPandoraItem:
    case RemoteAction::playPandoraStation:
        return pandora;
    case RemoteAction::pandoraStationsChanged:
        return {{"stations", QVariantList{}}};
    case RemoteAction::remoteThumbsPandora:
    case RemoteAction::pandoraThumbsUpdated:
        return {{"thumb", 2}};
    case RemoteAction::remoteiTunesRating:
    case RemoteAction::itunesRatingUpdated:
        return {{"rating", 40}};
    // The remaining actions, playPause among them, are sent without data. An action that needs
    // data but ends up here would have no effect and fail in the rows where it is allowed.
    default:
        return {};
    }
}

// The search and the iTunes key look-ups have their cases elsewhere.
bool carriedOutHere(RemoteAction action)
{
    // These six are skipped and the rest are checked, so a new action is included by default. It
    // then needs a payload above if it carries data, and the count at the end of the direction
    // test has to go up.
    switch (action) {
    case RemoteAction::remoteSearch:
    case RemoteAction::processSearchResults:
    case RemoteAction::remoteSearchiTunesForAlbum:
    case RemoteAction::remoteSearchiTunesForTrack:
    case RemoteAction::processRemoteiTunesSearchAlbum:
    case RemoteAction::processRemoteiTunesSearchTrack:
        return false;
    default:
        return true;
    }
}

class Direction : public DispatchFixture
{
};

TEST_F(Direction, EachActionIsCarriedOutOnlyFromTheConnectionsItsDirectionAllows)
{
    enum Kind { Approved, Unapproved, Current, Former, Closed };
    const std::pair<Kind, const char *> kinds[] = {{Approved, "approved client"},
                                                   {Unapproved, "unapproved client"},
                                                   {Current, "current server"},
                                                   {Former, "replaced server"},
                                                   {Closed, "closed server"}};
    int checked = 0;
    for (size_t i = 0; i < RemoteActions::kRawValues.size(); ++i) {
        // The index into kRawValues doubles as the enum value, so the names must stand in the same
        // order as the RemoteAction enumerators, starting from 0.
        const auto action = RemoteAction(i);
        if (!carriedOutHere(action))
            continue;
        const RemoteActions::Direction direction = RemoteActions::direction(action);
        for (const auto &[kind, kindName] : kinds) {
            SCOPED_TRACE(std::string(RemoteActions::kRawValues[i]) + " from a " + kindName);
            LinkClient from;
            switch (kind) {
            case Approved: from = approved(); break;
            case Unapproved: from = unapproved(); break;
            case Current: from = server(); break;
            case Former: from = formerServer(); break;
            case Closed: from = closedServer(); break;
            }
            // An approved client may send everything except ServerToClient, and the current server
            // everything except ClientToServer. The other three kinds may send nothing. So
            // setVolume, which is Both, must work from two of the five kinds, and playPause, which
            // is ClientToServer, from the approved client alone.
            const bool allowed = (kind == Approved && direction != RemoteActions::Direction::ServerToClient)
                || (kind == Current && direction != RemoteActions::Direction::ClientToServer);
            // Taken after the connection is set up, so that effects of the setup are not counted
            // as effects of the action.
            const qsizetype before = effects();
            take(RemoteActions::kRawValues[i], validPayload(action), from);
            EXPECT_EQ(effects() > before, allowed);
            // An action such as showAlert can leave an alert open. Answering one may bring up the
            // next, hence the loop, and the next check starts with none held.
            while (m_alerts.answerHeld())
                EventWait::drainPosted();
            ++checked;
        }
    }
    // 25 actions from 5 kinds of connection make 125 checks. The fixed number makes the test fail
    // if an action is added or skipped without notice.
    EXPECT_EQ(checked, 25 * 5);
}

// The test above takes its expectations from direction() itself, so a wrong entry there could go
// unseen. Here the directions are written out by hand. A request and its report go opposite ways:
// remoteiTunesRating to the server, itunesRatingUpdated back to the client.
TEST_F(Direction, DirectionsFollowTheActionTable)
{
    using D = RemoteActions::Direction;
    EXPECT_EQ(RemoteActions::direction(RemoteAction::setVolume), D::Both);
    for (RemoteAction action : {RemoteAction::playPause, RemoteAction::requestBroadcast,
                                RemoteAction::reportAddedToFavorites, RemoteAction::remoteiTunesRating,
                                RemoteAction::remoteSearchiTunesForTrack, RemoteAction::playPandoraStation})
        EXPECT_EQ(RemoteActions::direction(action), D::ClientToServer) << RemoteActions::rawValue(action).toStdString();
    for (RemoteAction action : {RemoteAction::trackChanged, RemoteAction::showAlert,
                                RemoteAction::notifyAddedToFavorites, RemoteAction::itunesRatingUpdated,
                                RemoteAction::processRemoteiTunesSearchTrack, RemoteAction::pandoraStationsChanged})
        EXPECT_EQ(RemoteActions::direction(action), D::ServerToClient) << RemoteActions::rawValue(action).toStdString();
}

TEST_F(Direction, AnEmptyHandleAndNoTargetsCarryOutNothing)
{
    // A default LinkClient stands for no connection, so it counts neither as an approved client
    // nor as the current server. One action of each direction is tried.
    take("playPause", {}, LinkClient());
    take("trackChanged", {}, LinkClient());
    EXPECT_TRUE(m_targets.calls().empty());
    RemoteActionController::sharedController().setTargets(nullptr);
    take("playPause", {}, approved());
    // The controller is shared, so the recording targets are put back before anything else uses
    // it.
    RemoteActionController::sharedController().setTargets(&m_targets);
    EXPECT_TRUE(m_targets.calls().empty());
}

} // namespace
