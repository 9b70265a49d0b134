#pragma once

#include "views/controls/VoteView.h"

#include <QPointer>

#include <optional>

class ImageButton;
struct Notification;

// A thumbs-up and a thumbs-down button for the playing Pandora track. "PandoraThumbsUpdated"
// with a whole number under "thumbType" (1 down, 2 up, any other none) sets the thumb shown
// as selected; a missing, fractional or text value is ignored. A click shows its thumb
// selected at once and asks for it; a click on the thumb already selected asks again (there
// is no way back to none by clicking). Every write of currentVote, also of the value it holds,
// redraws both buttons with the colour scheme's images, read at each redraw. Main thread
// only.
class PandoraVoteView : public VoteView
{
    Q_OBJECT

public:
    enum class PandoraVoteType {
        None = 0,
        Down = 1,
        Up = 2,
    };
    // The vote of raw value `raw`, or nothing outside 0 to 2.
    static std::optional<PandoraVoteType> voteTypeFromRawValue(int raw);

    static constexpr char kThumbsUpdatedNotification[] = "PandoraThumbsUpdated";
    static constexpr char kThumbTypeKey[] = "thumbType";
    static constexpr QSize kThumbSize{20, 20};
    static constexpr int kThumbSpacing = 6;

    explicit PandoraVoteView(QWidget *parent = nullptr);

    PandoraVoteType currentVote() const { return m_currentVote; }
    void setCurrentVote(PandoraVoteType vote);

    ImageButton *thumbsUpButton() const { return m_thumbsUpButton; }
    ImageButton *thumbsDownButton() const { return m_thumbsDownButton; }

    void registerForNotifications();
    void newThumbsAvailable(const Notification &notification);
    void updateThumbImages() { updateButtonsForVote(); }
    void thumbsUpButtonSelected();
    void thumbsDownoButtonSelected();
    void updateButtonsForVote();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    PandoraVoteType m_currentVote = PandoraVoteType::None;
    QPointer<ImageButton> m_thumbsUpButton;
    QPointer<ImageButton> m_thumbsDownButton;
};
