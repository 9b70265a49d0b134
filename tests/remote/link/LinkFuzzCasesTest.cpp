#include "support/LinkFuzzChecks.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Every input that ever failed the link's fuzz target (scripts/fuzz) passes its checks now.
TEST(LinkFuzzCases, EveryInputThatOnceFailedPasses)
{
    const QDir folder(QStringLiteral(TROVINE_SOURCE_DIR "/tests/remote/link/fuzz-cases"));
    const QStringList names = folder.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(LinkFuzzChecks::failure(file.readAll()).toStdString(), "") << name.toStdString();
    }
}

} // namespace
