/*
 * Shows a track's rating as five star buttons and turns clicks into rating requests. A rating
 * notification and a click both end in setCurrentVote, which stores the count and redraws the
 * stars. Only the click path goes on to playback, so showing a received rating does not send it
 * back.
 */
#include "views/controls/iTunesVoteView.h"

#include "platform/NotificationCenter.h"
#include "views/controls/ImageButton.h"
#include "views/controls/VoteRequests.h"
#include "views/controls/scheme/BackgroundSchemeController.h"

std::optional<iTunesVoteCount> iTunesVoteCounts::fromRawValue(int raw)
{
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return iTunesVoteCount(raw);
}

iTunesVoteCount iTunesVoteCounts::fromRating(qint64 rating)
{
    // Without this test 101 would give (101 + 19) / 20 = 6, which is no star count.
    if (rating < 1 || rating > 100)
        return iTunesVoteCount::None;
    // Integer division rounds up to the next star: 20 gives 39 / 20 = 1, 21 gives 40 / 20 = 2, 100
    // gives 119 / 20 = 5.
    return iTunesVoteCount((rating + 19) / 20);
}

iTunesVoteView::iTunesVoteView(QWidget *parent)
    : VoteView(parent)
{
    for (int k = 1; k <= 5; ++k) {
        auto *button = new ImageButton(this);
        button->setTag(k);
        connect(button, &ImageButton::clicked, this, [this, button] { starButtonSelected(button); });
        m_starButtons[k - 1] = button;
    }
    layoutButtons();
    registerForNotifications();
}

ImageButton *iTunesVoteView::starButton(int k) const
{
    // The pointer turns null if the button is destroyed, so callers test the result even for k
    // from 1 to 5.
    return k >= 1 && k <= 5 ? m_starButtons[k - 1].data() : nullptr;
}

void iTunesVoteView::setCurrentVote(iTunesVoteCount vote)
{
    m_currentVote = vote;
    updateButtonsForVotes();
}

void iTunesVoteView::setTakesClicks(bool takes)
{
    m_takesClicks = takes;
    for (int k = 1; k <= 5; ++k) {
        if (ImageButton *button = starButton(k)) {
            // Disabled, a star is drawn as before but takes no click and offers no hand.
            button->setEnabled(takes);
            button->setCursor(takes ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    }
}

void iTunesVoteView::registerForNotifications()
{
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kRatingUpdatedNotification),
                                                    [this](const Notification &notice) { newRatingAvailable(notice); });
}

void iTunesVoteView::newRatingAvailable(const Notification &notification)
{
    // Clamped just outside 1 to 100, so any out-of-range number still shows no stars.
    const std::optional<int> rating = VoteRequests::wholeNumber(notification.userInfo, QLatin1String(kRatingKey), 0, 101);
    if (!rating)
        return;
    setCurrentVote(iTunesVoteCounts::fromRating(*rating));
}

void iTunesVoteView::starButtonSelected(ImageButton *sender)
{
    // Tested here too, since this method is public and can be called without a click on a button.
    if (!m_takesClicks)
        return;
    const int tag = sender ? sender->tag() : 0;
    if (tag >= 1 && tag <= 5)
        setCurrentVote(int(m_currentVote) == tag ? iTunesVoteCount::None : iTunesVoteCount(tag));
    else
        setCurrentVote(iTunesVoteCount::None);
    // Read after the vote has changed: a click on star 3 sends 60, a second click on it sends 0.
    requests().setiTunesRating(int(m_currentVote) * 20);
}

void iTunesVoteView::updateButtonsForVotes()
{
    const QImage filled = scheme().starFilledImage();
    const QImage empty = scheme().starEmptyImage();
    const int stars = int(m_currentVote);
    for (int k = 1; k <= 5; ++k) {
        if (ImageButton *button = starButton(k))
            button->setImage(k <= stars ? filled : empty);
    }
}

QSize iTunesVoteView::sizeHint() const
{
    // Five stars of 16 and four gaps of 2 make 88 x 16.
    return {5 * kStarSize.width() + 4 * kStarSpacing, kStarSize.height()};
}

void iTunesVoteView::resizeEvent(QResizeEvent *event)
{
    VoteView::resizeEvent(event);
    layoutButtons();
}

void iTunesVoteView::layoutButtons()
{
    const int y = (height() - kStarSize.height()) / 2;
    for (int k = 1; k <= 5; ++k) {
        // Stars sit 18 apart from the left edge, so star 3 starts at x = 36; extra width stays
        // empty on the right.
        if (ImageButton *button = starButton(k))
            button->setGeometry((k - 1) * (kStarSize.width() + kStarSpacing), y, kStarSize.width(), kStarSize.height());
    }
}
