#include "views/results/ResultPage.h"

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
    label->setText(QString());
    label->setText(text);
}

} // namespace ResultPage
