/*
 * Builds the parts that result views share: a white scrolling page, a grey splash label and a
 * renewed iTunes look-up. Widgets are created under a parent, so Qt's ownership frees them, and
 * nothing here keeps state between calls. The look-up first clears the items in the calling
 * thread, then leaves the key reading to a queue.
 */
#include "views/results/ResultPage.h"

#include "model/ModelQueues.h"
#include "model/Track.h"
#include "platform/SerialQueue.h"

namespace ResultPage {

namespace {
const QColor kSplashColor(0x9a, 0x9a, 0xa0);
constexpr int kSplashPixelSize = 22;
} // namespace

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

ClickThroughTextField *makeSplashLabel(QWidget *parent, const QString &text)
{
    auto *label = new ClickThroughTextField(parent);
    QFont font = label->font();
    font.setPixelSize(kSplashPixelSize);
    label->setFont(font);
    label->setTextColor(kSplashColor);
    label->setText(text);
    return label;
}

void setSplashText(ClickThroughTextField *label, const QString &text)
{
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, kSplashKerning);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    // Emptied first, so that setting the same words again still passes through a change of text.
    label->setText(QString());
    label->setText(text);
}

void lookUpITunesAgain(const QList<AlbumPtr> &albums)
{
    QList<MusicItemPtr> items;
    for (const AlbumPtr &album : albums) {
        for (const TrackPtr &track : album->tracks())
            items << track;
        items << album;
    }
    // All items are cleared before the look-ups are queued, so this loop cannot wipe the result of
    // one queued below.
    for (const MusicItemPtr &item : std::as_const(items)) {
        item->setITunesPlayKey(std::nullopt);
        item->removeSourceType(ItemSourceType::iTunes);
    }
    // The list is captured by value, which keeps the items alive until the queue has run.
    ModelQueues::kPlayKeyQueue().async([items] {
        for (const MusicItemPtr &item : items)
            item->getiTunesPlayKey();
    });
}

} // namespace ResultPage
