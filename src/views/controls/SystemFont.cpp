/*
 * Copies the application font, changing only its pixel size and weight.
 */
#include "views/controls/SystemFont.h"

#include <QGuiApplication>

QFont SystemFont::font(int pixelSize, bool bold)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
