#pragma once

#include <QString>
#include <QVariant>

// QVariant's own == converts between numeric types (true == 1 == 1.0), which hides exactly
// the faults a type-keeping store or codec can have. This compares type and value, all the
// way down through lists and maps; NaN equals NaN and -0.0 differs from 0.0.
//
// Returns an empty string when `actual` is `expected`, else where and how they differ.
QString strictVariantDifference(const QVariant &expected, const QVariant &actual);

// A readable one-line rendering of a value with its types, for test messages.
QString describeVariant(const QVariant &value);
