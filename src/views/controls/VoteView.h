#pragma once

#include "views/controls/MouseDownView.h"

class BackgroundSchemeController;
class VoteRequests;

// The common ground of the rating and thumbs controls: a MouseDownView that draws with the
// colour scheme's images and sends the listener's choice to playback. Both default to the
// shared instances; tests give their own. Stops observing notifications when destroyed.
// Main thread only.
class VoteView : public MouseDownView
{
    Q_OBJECT

public:
    explicit VoteView(QWidget *parent = nullptr);
    ~VoteView() override;

    // The scheme the buttons are drawn from: the shared one unless set (not owned).
    void setScheme(BackgroundSchemeController *scheme) { m_scheme = scheme; }
    // Where a choice goes: the playback controller unless set (not owned).
    void setVoteRequests(VoteRequests *requests) { m_requests = requests; }

protected:
    BackgroundSchemeController &scheme() const;
    VoteRequests &requests() const;

private:
    BackgroundSchemeController *m_scheme = nullptr;
    VoteRequests *m_requests = nullptr;
};
