/*
 * Writes a library document to a temporary folder and points fresh standard defaults at it, so
 * that code reading the defaults finds that library. LibraryEnvironment does this before the tests
 * and then has the shared search controller fetch its songs.
 */
#include "support/LibraryFixture.h"

#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "search/SearchController.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

void LibraryFixture::install(const QByteArray &document)
{
    // Static, so the folder outlives the call; a second install() overwrites the same file.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iTunes Music Library.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    // The defaults are replaced first, because the path has to be written into the new ones.
    UserDefaults::setStandard(new UserDefaults(dir.filePath(QStringLiteral("defaults.plist"))));
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), path);
}

void LibraryFixture::installTracks(const QByteArray &tracks)
{
    static const char kHeader[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple Computer//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Tracks</key>
	<dict>
)";
    static const char kFooter[] = R"(	</dict>
</dict>
</plist>
)";
    install(QByteArray(kHeader) + tracks + kFooter);
}

void LibraryEnvironment::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(LibraryFixture::installTracks(m_tracks));
    SearchController::sharedController().iTunesSongs();
}
