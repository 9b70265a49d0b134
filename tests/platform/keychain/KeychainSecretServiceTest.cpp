#include "platform/KeychainSecretService.h"
#include "support/EventWait.h"
#include "support/LogRecorder.h"
#include "support/QtPrinters.h"
#include "support/TemporaryXdgFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

// Lists every file under `folder`.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

bool secretStoreOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const char *name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"}) {
        if (bus.interface()->isServiceRegistered(QLatin1String(name)) || activatable.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

// On a desktop without any secret store the password is not stored anywhere, and the caller
// learns that the store is missing (so that it can tell the user) rather than of a failure.
// The console says so once, with the reason, however many calls find it missing.
TEST(KeychainSecretServiceTest, WithoutSecretStoreNothingIsStoredAndTheStatusSaysSo)
{
    if (secretStoreOnBus())
        GTEST_SKIP() << "a secret store runs on this session bus";
    TemporaryXdgFolders folders;
    ASSERT_TRUE(folders.isValid());
    LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
    KeychainSecretService keychain;

    bool written = false;
    bool answeredInsideCall = false;
    Keychain::Status writeStatus = Keychain::Status::Ok;
    keychain.writePassword(QStringLiteral("Trovine-Test"), QStringLiteral("someone@example.com"),
                           QStringLiteral("secret"), [&](Keychain::Status status) {
                               writeStatus = status;
                               written = true;
                           });
    answeredInsideCall = written;
    ASSERT_TRUE(EventWait::until([&] { return written; }, 30000));
    EXPECT_FALSE(answeredInsideCall);
    EXPECT_EQ(writeStatus, Keychain::Status::Unavailable);

    bool read = false;
    std::optional<QString> password = QStringLiteral("unset");
    Keychain::Status readStatus = Keychain::Status::Ok;
    keychain.readPassword(QStringLiteral("Trovine-Test"), QStringLiteral("someone@example.com"),
                          [&](const std::optional<QString> &value, Keychain::Status status) {
                              password = value;
                              readStatus = status;
                              read = true;
                          });
    ASSERT_TRUE(EventWait::until([&] { return read; }, 30000));
    EXPECT_EQ(readStatus, Keychain::Status::Unavailable);
    EXPECT_EQ(password, std::nullopt);

    // Removing answers the same way, and also without anything to remove.
    bool deleted = false;
    Keychain::Status deleteStatus = Keychain::Status::Ok;
    keychain.deletePassword(QStringLiteral("Trovine-Test"), QStringLiteral("someone@example.com"),
                            [&](Keychain::Status status) {
                                deleteStatus = status;
                                deleted = true;
                            });
    EXPECT_FALSE(deleted) << "answered inside the call";
    ASSERT_TRUE(EventWait::until([&] { return deleted; }, 30000));
    EXPECT_EQ(deleteStatus, Keychain::Status::Unavailable);

    EventWait::drainPosted();
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral(
                  "Passwords are not remembered this session: no Secret Service or KWallet on the session bus")});

    // No plain-text fallback: no settings file appeared.
    EXPECT_TRUE(filesUnder(folders.root()).filter(QStringLiteral(".conf")).isEmpty()) << filesUnder(folders.root()).join(QLatin1Char(' ')).toStdString();
}

} // namespace
