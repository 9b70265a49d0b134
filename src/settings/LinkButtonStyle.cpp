/*
 * Gives buttons a link's look by changing palette, flatness, font and cursor; the title and click
 * handling stay untouched.
 */
#include "settings/LinkButtonStyle.h"

#include "views/controls/SystemFont.h"

#include <QPushButton>

namespace {

constexpr int kLinkPixelSize = 13;

} // namespace

QColor LinkButtonStyle::linkColor()
{
    return QColor::fromRgbF(0.16f, 0.55f, 0.88f, 1.0f);
}

void LinkButtonStyle::applyLinkColor(QAbstractButton *button)
{
    // This is a copy of the button's palette, so the other roles keep their colours and nothing
    // changes until setPalette.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, linkColor());
    palette.setColor(QPalette::WindowText, linkColor());
    button->setPalette(palette);
}

void LinkButtonStyle::applyLinkButtonLook(QAbstractButton *button)
{
    // Any QAbstractButton gets the colour, font and cursor; only a QPushButton is also made flat.
    applyLinkColor(button);
    // A push button draws its title centred; flat, it shows no bezel around it.
    if (auto *pushButton = qobject_cast<QPushButton *>(button))
        pushButton->setFlat(true);
    button->setFont(SystemFont::font(kLinkPixelSize));
    button->setCursor(Qt::PointingHandCursor);
}
