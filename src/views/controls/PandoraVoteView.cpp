/*
 * Keeps one stored vote and two pictures in step with it. Both an arriving notification and a
 * click end in setCurrentVote(), which stores the vote first and then redraws both buttons from
 * it. A click then also sends its vote out through requests(), while a notification only changes
 * what is shown, so an update coming in causes no request going out. The places of the buttons are
 * worked out apart from this, from the widget's height, at construction and on each resize.
 */
#include "views/controls/PandoraVoteView.h"

#include "platform/NotificationCenter.h"
#include "views/controls/ImageButton.h"
#include "views/controls/VoteRequests.h"
#include "views/controls/scheme/BackgroundSchemeController.h"

std::optional<PandoraVoteView::PandoraVoteType> PandoraVoteView::voteTypeFromRawValue(int raw)
{
    // The range is tested before the cast, because the cast itself would take any small number and
    // yield a value without a name: 2 gives Up, 3 gives nothing.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return PandoraVoteType(raw);
}

PandoraVoteView::PandoraVoteView(QWidget *parent)
    : VoteView(parent)
    , m_thumbsUpButton(new ImageButton(this))
    , m_thumbsDownButton(new ImageButton(this))
{
    connect(m_thumbsUpButton, &ImageButton::clicked, this, &PandoraVoteView::thumbsUpButtonSelected);
    connect(m_thumbsDownButton, &ImageButton::clicked, this, &PandoraVoteView::thumbsDownoButtonSelected);
    layoutButtons();
    // Last, because the handler redraws the buttons, which must exist by then.
    registerForNotifications();
}

void PandoraVoteView::setCurrentVote(PandoraVoteType vote)
{
    m_currentVote = vote;
    updateButtonsForVote();
}

void PandoraVoteView::registerForNotifications()
{
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kThumbsUpdatedNotification),
                                                    [this](const Notification &notice) { newThumbsAvailable(notice); });
}

void PandoraVoteView::newThumbsAvailable(const Notification &notification)
{
    // Clamped just outside 0 to 2, so any out-of-range number still shows no thumb.
    const std::optional<int> thumb = VoteRequests::wholeNumber(notification.userInfo, QLatin1String(kThumbTypeKey), -1, 3);
    if (!thumb)
        return;
    // Compared number by number instead of cast: 7 arrives here clamped to 3, which is no vote,
    // and ends as None just as 0 and -1 do.
    setCurrentVote(*thumb == 1 ? PandoraVoteType::Down : *thumb == 2 ? PandoraVoteType::Up : PandoraVoteType::None);
}

void PandoraVoteView::thumbsUpButtonSelected()
{
    // Shown before the request goes out, and no answer is awaited here; a later notification
    // simply replaces this vote.
    setCurrentVote(PandoraVoteType::Up);
    requests().setPandoraThumbsUp();
}

void PandoraVoteView::thumbsDownoButtonSelected()
{
    setCurrentVote(PandoraVoteType::Down);
    requests().setPandoraThumbsDown();
}

void PandoraVoteView::updateButtonsForVote()
{
    const BackgroundSchemeController &images = scheme();
    // The QPointer is null once its button has been deleted. Each button looks only for its own
    // vote, so None gives both their plain image.
    if (m_thumbsUpButton) {
        m_thumbsUpButton->setImage(m_currentVote == PandoraVoteType::Up ? images.thumbsUpSelectedImage()
                                                                         : images.thumbsUpImage());
    }
    if (m_thumbsDownButton) {
        m_thumbsDownButton->setImage(m_currentVote == PandoraVoteType::Down ? images.thumbsDownSelectedImage()
                                                                             : images.thumbsDownImage());
    }
}

QSize PandoraVoteView::sizeHint() const
{
    // Two thumbs of 20 and the gap of 6 make 46 by 20.
    return {2 * kThumbSize.width() + kThumbSpacing, kThumbSize.height()};
}

void PandoraVoteView::resizeEvent(QResizeEvent *event)
{
    VoteView::resizeEvent(event);
    layoutButtons();
}

void PandoraVoteView::layoutButtons()
{
    // Centred vertically: a height of 30 gives y = 5. Below 20 the value turns negative, at 16 it
    // is -2, and the thumbs are cut at top and bottom alike. Horizontally nothing adapts: the
    // second thumb stays at x = 26.
    const int y = (height() - kThumbSize.height()) / 2;
    m_thumbsUpButton->setGeometry(0, y, kThumbSize.width(), kThumbSize.height());
    m_thumbsDownButton->setGeometry(kThumbSize.width() + kThumbSpacing, y, kThumbSize.width(), kThumbSize.height());
}
