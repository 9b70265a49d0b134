#pragma once

#include <QColor>

// The colour scheme's control (text) colour, for views of the shell that follow
// "BackgroundSchemeUpdated". Main thread.
namespace SchemeControlColor {

QColor current();

} // namespace SchemeControlColor
