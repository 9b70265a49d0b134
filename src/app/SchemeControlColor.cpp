#include "app/SchemeControlColor.h"

#if __has_include("views/controls/BackgroundSchemeController.h")
#include "views/controls/BackgroundSchemeController.h"

QColor SchemeControlColor::current()
{
    return BackgroundSchemeController::sharedController().controlColor();
}
#else
// Without the album-art colour scheme in the program, the scheme is its default: black text.
QColor SchemeControlColor::current()
{
    return QColor::fromRgbF(0, 0, 0, 1);
}
#endif
