#include "support/LibraryFixture.h"

#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

void LibraryFixture::install(const QByteArray &document)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iTunes Music Library.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    UserDefaults::setStandard(new UserDefaults(dir.filePath(QStringLiteral("defaults.plist"))));
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), path);
}
