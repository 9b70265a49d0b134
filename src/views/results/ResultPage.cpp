#include "views/results/ResultPage.h"

namespace ResultPage {

MouseOverScrollView *make(QWidget *owner, QWidget **content)
{
    QPalette white = owner->palette();
    white.setColor(QPalette::Window, Qt::white);
    owner->setAutoFillBackground(true);
    owner->setPalette(white);

    auto *scrollView = new MouseOverScrollView(owner);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setWidgetResizable(false);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(white);
    scrollView->setWidget(page);
    *content = page;
    return scrollView;
}

} // namespace ResultPage
