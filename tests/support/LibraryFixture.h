#pragma once

#include <QByteArray>

#include <gtest/gtest.h>

// The music library a test program's search controller reads. The song list is loaded once
// per run, from the library named when it is first used: install the library before anything
// in the program asks for it (from SetUpTestSuite) and keep the defaults it was read with.
class LibraryFixture
{
public:
    // Writes `document` as the library file in a folder that lasts as long as the program,
    // makes fresh standard defaults in that folder and names the file in them. Call it under
    // ASSERT_NO_FATAL_FAILURE.
    static void install(const QByteArray &document);
    // install() of a whole library file whose "Tracks" dictionary holds `tracks`, the
    // <key>/<dict> pairs of the songs as they stand in the file.
    static void installTracks(const QByteArray &tracks);
};

// A test program's library, installed (installTracks) and read by the search controller before
// any test runs, so that every suite's look-ups find it whatever the order:
//   ::testing::AddGlobalTestEnvironment(new LibraryEnvironment(kLibraryTracks));
class LibraryEnvironment : public ::testing::Environment
{
public:
    explicit LibraryEnvironment(QByteArray tracks)
        : m_tracks(std::move(tracks))
    {
    }
    void SetUp() override;

private:
    QByteArray m_tracks;
};
