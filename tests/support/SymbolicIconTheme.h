#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// Writes the icon theme an installation leaves for the program's symbolic icon into the folder
// `hicolor` (made where missing): an index.theme naming one folder of scalable pictures,
// symbolic/apps, which is left empty for the test to put the icon in, or not.
inline void writeSymbolicIconTheme(const QString &hicolor)
{
    ASSERT_TRUE(QDir().mkpath(hicolor + QStringLiteral("/symbolic/apps"))) << qPrintable(hicolor);
    QFile index(hicolor + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly)) << qPrintable(index.errorString());
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                "[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    ASSERT_TRUE(index.flush()) << qPrintable(index.errorString());
}
