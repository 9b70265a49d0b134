/*
 * Resolves the scheme and the vote target at each call, so a later setter call takes effect at
 * once and setting null brings the shared instance back.
 */
#include "views/controls/VoteView.h"

#include "platform/NotificationCenter.h"
#include "views/controls/VoteRequests.h"
#include "views/controls/scheme/BackgroundSchemeController.h"

VoteView::VoteView(QWidget *parent)
    : MouseDownView(parent)
{
}

VoteView::~VoteView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

BackgroundSchemeController &VoteView::scheme() const
{
    return m_scheme ? *m_scheme : BackgroundSchemeController::sharedController();
}

VoteRequests &VoteView::requests() const
{
    return m_requests ? *m_requests : VoteRequests::playerController();
}
