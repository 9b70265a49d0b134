#pragma once

#include "views/controls/VoteView.h"

#include <QPointer>

#include <optional>

class ImageButton;
struct Notification;

// The number of filled stars, with its raw values.
enum class iTunesVoteCount {
    None = 0,
    One = 1,
    Two = 2,
    Three = 3,
    Four = 4,
    Five = 5,
};

namespace iTunesVoteCounts {
// The count of raw value `raw`, or nothing outside 0 to 5.
std::optional<iTunesVoteCount> fromRawValue(int raw);
// The stars a rating from 0 to 100 shows: 1-20 one, 21-40 two, ... 81-100 five; any other
// number none.
iTunesVoteCount fromRating(qint64 rating);
} // namespace iTunesVoteCounts

// Five star buttons (tags 1 to 5, left to right) showing and setting the star rating of the
// playing iTunes track. "iTunesRatingUpdated" with a whole number under "rating" sets the
// stars (a missing, fractional or text value is ignored). A click on star k shows k stars,
// or none when k stars already show, at once, then asks for the rating stars x 20 (0 to 100),
// also for none. Every write of currentVote, also of the value it holds, redraws the stars
// with the colour scheme's filled and empty star images, read at each redraw; nothing is
// drawn before the first write or updateStarImages(). Main thread only.
class iTunesVoteView : public VoteView
{
    Q_OBJECT

public:
    static constexpr char kRatingUpdatedNotification[] = "iTunesRatingUpdated";
    static constexpr char kRatingKey[] = "rating";
    static constexpr QSize kStarSize{16, 16};
    static constexpr int kStarSpacing = 2;

    explicit iTunesVoteView(QWidget *parent = nullptr);

    iTunesVoteCount currentVote() const { return m_currentVote; }
    void setCurrentVote(iTunesVoteCount vote);

    // False: the stars only show the rating; a click changes nothing and asks for nothing
    // (for a player that cannot store a rating). True at first.
    bool takesClicks() const { return m_takesClicks; }
    void setTakesClicks(bool takes);

    // Star k (1 to 5).
    ImageButton *starButton(int k) const;
    ImageButton *starButton1() const { return starButton(1); }
    ImageButton *starButton2() const { return starButton(2); }
    ImageButton *starButton3() const { return starButton(3); }
    ImageButton *starButton4() const { return starButton(4); }
    ImageButton *starButton5() const { return starButton(5); }

    void registerForNotifications();
    void newRatingAvailable(const Notification &notification);
    // The action of the star buttons; `sender` is the clicked one.
    void starButtonSelected(ImageButton *sender);
    void updateButtonsForVotes();
    void updateStarImages() { updateButtonsForVotes(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    iTunesVoteCount m_currentVote = iTunesVoteCount::None;
    bool m_takesClicks = true;
    QPointer<ImageButton> m_starButtons[5];
};
