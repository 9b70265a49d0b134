#include "platform/MusicFolderLibrary.h"
#include "support/ProbeProcess.h"
#include "support/SyntheticAudioFiles.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// A logout while a large music folder is read for the first time: the program ends at once
// and cleanly, its worker stopped at the next file rather than left running into the
// process's exit (where the tag reader then crashed), and what was read is in the library
// file, so that the next start reads only the rest.
TEST(QuitDuringTheLibraryRead, EndsCleanlyAndTheNextPassReadsOnlyTheRest)
{
    constexpr int kFiles = 12;
    constexpr int kHoldAt = 6; // five files are read before the quit
    TemporaryXdgFolders xdg;
    QTemporaryDir music;
    ASSERT_TRUE(music.isValid());
    for (int i = 1; i <= kFiles; ++i) {
        QFile file(music.filePath(QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString title = QStringLiteral("Song %1").arg(i);
        file.write(SyntheticAudioFiles::taggedMp3({title, QStringLiteral("Band"), QStringLiteral("Record"), {}, i, 0, false}));
    }

    QProcess probe;
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(
        ProbeProcess::start(probe, xdg, "library-quit-probe", output, {music.path(), QString::number(kHoldAt)}));

    ::kill(pid_t(probe.processId()), SIGTERM);
    // Generous: only a hang reaches it (the hold lets go after a minute on its own).
    const bool finished = probe.waitForFinished(90000);
    if (!finished) {
        probe.kill();
        probe.waitForFinished(15000);
    }
    ASSERT_TRUE(finished);
    const QByteArray errors = probe.readAllStandardError();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("still busy at exit")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("stopped before its end, 7 files not read")) << errors.toStdString();

    // The next start: the five from the library file, the other seven read now.
    const QString libraryFile = xdg.dataHome() + QStringLiteral("/co.ferrow.Trovine/music-folder.library");
    ASSERT_TRUE(QFile::exists(libraryFile));
    QStringList titles;
    MusicFolderLibrary::Report report;
    QString error;
    ASSERT_TRUE(MusicFolderLibrary::readItems(
        music.path(), libraryFile, [&titles](MusicLibraryItem &&song) { titles << song.title; }, &error, &report))
        << error.toStdString();
    EXPECT_EQ(report.fromCache, kHoldAt - 1);
    EXPECT_EQ(report.read, kFiles - kHoldAt + 1);
    EXPECT_EQ(report.removed, 0);
    EXPECT_EQ(titles.size(), kFiles);
}

} // namespace
