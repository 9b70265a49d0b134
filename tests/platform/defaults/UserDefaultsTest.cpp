/*
 * Tests the settings store through its public calls and checks its file separately, by parsing the
 * bytes on disk with PropertyList. The fixture gives each test its own temporary XDG folders, so a
 * store opened at path() starts empty unless the test has put a file there. A restart is played by
 * destroying the store, which saves pending changes, and opening another at the same path.
 * KeyChanges and PlatformWarnings record what the store announces besides its return values:
 * change signals and logged warnings. An empty string from strictVariantDifference() means that
 * the two values match.
 */
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/EventWait.h"
#include "support/StrictVariant.h"
#include "support/TemporaryXdgFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Spelled out here rather than asked of UserDefaults, so that a changed folder or file name there
// fails the path test.
const QString kFolder = QStringLiteral("co.ferrow.Trovine");
const QString kFile = QStringLiteral("co.ferrow.Trovine.plist");

// Gives an empty array for a file that cannot be opened, just as for an empty one; tests that care
// check for existence separately.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, as the store's folder does not exist at the start of a test.
// Returns void because ASSERT_TRUE may only be used in such a function; a failure there leaves
// this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives an invalid QVariant when the file is missing or does not parse. toMap() on that is an
// empty map, so a polling test may call this before the file is there.
QVariant storedOnDisk(const QString &path)
{
    const PropertyList::ReadResult result = PropertyList::read(fileBytes(path));
    return result.ok() ? result.value : QVariant();
}

// Records the warnings of the "trovine.platform" category while it lives.
class PlatformWarnings
{
public:
    PlatformWarnings()
    {
        // Set before the handler is installed, so that the first message already finds its
        // recorder. The destructor goes the other way round: handler back first, then the pointer
        // cleared. With one static pointer, only one recorder can live at a time.
        s_current = this;
        m_previous = qInstallMessageHandler(&PlatformWarnings::handle);
    }
    ~PlatformWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    // Static because qInstallMessageHandler() takes a plain function pointer, so the recorder is
    // reached through s_current. Messages of another type or category are dropped, not passed on
    // to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        PlatformWarnings *self = s_current;
        if (self && type == QtWarningMsg && context.category
            && qstrcmp(context.category, "trovine.platform") == 0) {
            QMutexLocker lock(&self->m_mutex);
            self->m_messages.append(message);
        }
    }

    static inline PlatformWarnings *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    // Guards m_messages, as Qt calls the handler on whichever thread logs. Mutable so that the
    // const messages() can lock it.
    mutable QMutex m_mutex;
    QStringList m_messages;
};

// Records keyChanged with the thread it arrived on.
struct KeyChanges {
    explicit KeyChanges(UserDefaults *defaults)
    {
        // Passing context as the receiver ends the connection together with this struct, whose
        // this pointer the lambda holds.
        QObject::connect(defaults, &UserDefaults::keyChanged, &context, [this](const QString &key) {
            keys.append(key);
            // Once false it stays false, so a single signal on another thread is still seen after
            // many good ones.
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }
    QObject context;
    QStringList keys;
    bool onMainThread = true;
};

class UserDefaultsTest : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so a standard instance made by a test goes,
    // and saves, while the temporary folders still exist.
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    QString path() const { return UserDefaults::standardFilePath(); }
    // Makes a new store on each call, which reads the file afresh; that is what lets tests use it
    // as a restart.
    std::unique_ptr<UserDefaults> open() const { return std::make_unique<UserDefaults>(path()); }

    TemporaryXdgFolders xdg;
};

TEST_F(UserDefaultsTest, FileLivesUnderTheXdgConfigFolder)
{
    EXPECT_EQ(path(), xdg.configHome() + QLatin1Char('/') + kFolder + QLatin1Char('/') + kFile);
    // Asking for the path must not create the folder; that is left to the first save.
    EXPECT_FALSE(QDir(xdg.configHome() + QLatin1Char('/') + kFolder).exists());

    auto defaults = open();
    defaults->setString(QStringLiteral("Host Name"), QStringLiteral("Den"));
    ASSERT_TRUE(defaults->synchronize());

    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("Host Name"), QStringLiteral("Den")}},
                                      storedOnDisk(path()))
                  .toStdString(),
              "");
    // Written through a temporary file renamed into place: nothing else is left behind.
    EXPECT_EQ(QDir(xdg.configHome() + QLatin1Char('/') + kFolder).entryList(QDir::Files | QDir::Hidden),
              QStringList{kFile});
}

TEST_F(UserDefaultsTest, ValuesKeepTheirTypeAcrossARestart)
{
    // The two values differ where the store keeps fewer types than QVariant has: int 7 comes back
    // as qint64 7, 0.5f as the double 0.5, and a QStringList as a QVariantList. A whole real such
    // as 2.0 must stay a real.
    struct Case {
        const char *key;
        QVariant set;
        QVariant expected;
    };
    // Carries 456 ms and an offset of two hours, neither of which is kept: the expected date is
    // second 1700000000 in UTC.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000456, Qt::OffsetFromUTC, 7200);
    const Case cases[] = {
        {"bool true", true, true},
        {"bool false", false, false},
        {"integer", qint64(-42), qint64(-42)},
        {"int widens", int(7), qint64(7)},
        {"large integer", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"whole real", 2.0, 2.0},
        {"real", 0.1, 0.1},
        {"float widens", 0.5f, 0.5},
        {"string", QString::fromUtf8("Caf\xC3\xA9 \xF0\x9F\x8E\xB5"), QString::fromUtf8("Caf\xC3\xA9 \xF0\x9F\x8E\xB5")},
        {"empty string", QString(), QString()},
        {"string with CR LF", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
        {"data", QByteArray("\x00\xFF\x10", 3), QByteArray("\x00\xFF\x10", 3)},
        {"date", when, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
        {"string list", QStringList{QStringLiteral("a"), QStringLiteral("b")},
         QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        {"array", QVariantList{true, qint64(1), 1.5, QVariantList{}},
         QVariantList{true, qint64(1), 1.5, QVariantList{}}},
        {"dictionary", QVariantMap{{QStringLiteral("Key Code"), 49}, {QStringLiteral("On"), false}},
         QVariantMap{{QStringLiteral("Key Code"), qint64(49)}, {QStringLiteral("On"), false}}},
    };

    auto first = open();
    for (const Case &c : cases)
        ASSERT_TRUE(first->setValue(QString::fromLatin1(c.key), c.set)) << c.key;
    // The value reads the same before the restart as after it.
    for (const Case &c : cases) {
        EXPECT_EQ(strictVariantDifference(c.expected, first->object(QString::fromLatin1(c.key))).toStdString(), "")
            << c.key;
    }
    first.reset(); // the destructor saves; no event loop ran

    auto second = open();
    for (const Case &c : cases) {
        EXPECT_EQ(strictVariantDifference(c.expected, second->object(QString::fromLatin1(c.key))).toStdString(), "")
            << c.key;
    }
    EXPECT_TRUE(second->holdsBool(QStringLiteral("bool false")));
    EXPECT_FALSE(second->holdsBool(QStringLiteral("integer")));
    // The keys in the table are all different, so an equal count means that none was lost and none
    // was added.
    EXPECT_EQ(second->persistentValues().size(), qsizetype(std::size(cases)));
}

TEST_F(UserDefaultsTest, MissingKeyIsToldApartFromNeutralValues)
{
    auto defaults = open();
    const QString missing = QStringLiteral("Missing");
    EXPECT_FALSE(defaults->object(missing).isValid());
    EXPECT_FALSE(defaults->contains(missing));
    EXPECT_FALSE(defaults->holdsBool(missing));
    EXPECT_FALSE(defaults->boolForKey(missing));
    EXPECT_EQ(defaults->integerForKey(missing), 0);
    EXPECT_EQ(defaults->doubleForKey(missing), 0.0);
    // Null, not merely empty: this is how a caller tells a missing string from a stored empty one.
    EXPECT_TRUE(defaults->stringForKey(missing).isNull());
    EXPECT_TRUE(defaults->dataForKey(missing).isNull());
    EXPECT_TRUE(defaults->arrayForKey(missing).isEmpty());
    EXPECT_TRUE(defaults->dictionaryForKey(missing).isEmpty());

    defaults->setBool(QStringLiteral("False"), false);
    defaults->setInteger(QStringLiteral("Zero"), 0);
    // A null QString goes in, yet the key then counts as present and reads back as a string that
    // is empty but not null.
    defaults->setString(QStringLiteral("Empty"), QString());
    for (const char *key : {"False", "Zero", "Empty"})
        EXPECT_TRUE(defaults->contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(defaults->holdsBool(QStringLiteral("False")));
    EXPECT_FALSE(defaults->holdsBool(QStringLiteral("Zero")));
    EXPECT_FALSE(defaults->stringForKey(QStringLiteral("Empty")).isNull());

    // The same distinctions must survive the file, where false and the empty string have to be
    // written out rather than skipped.
    defaults.reset();
    auto restarted = open();
    EXPECT_TRUE(restarted->holdsBool(QStringLiteral("False")));
    EXPECT_FALSE(restarted->stringForKey(QStringLiteral("Empty")).isNull());
    EXPECT_FALSE(restarted->contains(missing));
}

TEST_F(UserDefaultsTest, TypedReadersConvertLikeFoundation)
{
    struct Case {
        const char *name;
        QVariant value;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        QString asString; // null: no string form
    };
    // Each row gives one stored value and what each reader makes of it. The readers work
    // independently: 0.25 is true as a bool but 0 as an integer, and "YES" is true but 0 as a
    // number. -2.75 becomes -2, 1e300 is held at the largest qint64, and " 2.5 " reads as 2 or 2.5
    // in spite of its spaces. Data, arrays, dictionaries and dates give false, 0 and a null
    // string.
    const Case cases[] = {
        {"true", true, true, 1, 1.0, QStringLiteral("1")},
        {"false", false, false, 0, 0.0, QStringLiteral("0")},
        {"integer one", qint64(1), true, 1, 1.0, QStringLiteral("1")},
        {"integer zero", qint64(0), false, 0, 0.0, QStringLiteral("0")},
        {"negative integer", qint64(-3), true, -3, -3.0, QStringLiteral("-3")},
        {"real truncates toward zero", -2.75, true, -2, -2.75, QStringLiteral("-2.75")},
        {"small real", 0.25, true, 0, 0.25, QStringLiteral("0.25")},
        {"huge real clamps", 1e300, true, std::numeric_limits<qint64>::max(), 1e300, QStringLiteral("1e+300")},
        {"string YES", QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES")},
        {"string true", QStringLiteral(" true "), true, 0, 0.0, QStringLiteral(" true ")},
        {"string no", QStringLiteral("no"), false, 0, 0.0, QStringLiteral("no")},
        {"string number", QStringLiteral("42"), true, 42, 42.0, QStringLiteral("42")},
        {"string real", QStringLiteral(" 2.5 "), true, 2, 2.5, QStringLiteral(" 2.5 ")},
        {"string zero", QStringLiteral("0"), false, 0, 0.0, QStringLiteral("0")},
        {"string word", QStringLiteral("maybe"), false, 0, 0.0, QStringLiteral("maybe")},
        {"data", QByteArray("1"), false, 0, 0.0, QString()},
        {"array", QVariantList{true}, false, 0, 0.0, QString()},
        {"dictionary", QVariantMap{{QStringLiteral("a"), true}}, false, 0, 0.0, QString()},
        {"date", QDateTime::fromSecsSinceEpoch(5, Qt::UTC), false, 0, 0.0, QString()},
    };
    auto defaults = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.name);
        ASSERT_TRUE(defaults->setValue(key, c.value));
        EXPECT_EQ(defaults->boolForKey(key), c.asBool);
        EXPECT_EQ(defaults->integerForKey(key), c.asInteger);
        EXPECT_EQ(defaults->doubleForKey(key), c.asDouble);
        EXPECT_EQ(defaults->stringForKey(key), c.asString);
        // QString compares null and empty as equal, so the line above cannot tell "no string form"
        // from an empty string.
        EXPECT_EQ(defaults->stringForKey(key).isNull(), c.asString.isNull());
        // Goes by the stored type, not by the meaning: the integer 1 and the string "YES" read as
        // true but do not hold a bool.
        EXPECT_EQ(defaults->holdsBool(key), c.value.typeId() == QMetaType::Bool);
    }
    // The data, array and dictionary readers do not convert: a value of another kind gives a null
    // or empty result.
    defaults->setValue(QStringLiteral("d"), QByteArray("x"));
    defaults->setValue(QStringLiteral("a"), QVariantList{qint64(1)});
    defaults->setValue(QStringLiteral("m"), QVariantMap{{QStringLiteral("k"), qint64(1)}});
    EXPECT_EQ(defaults->dataForKey(QStringLiteral("d")), QByteArray("x"));
    EXPECT_TRUE(defaults->dataForKey(QStringLiteral("a")).isNull());
    EXPECT_EQ(defaults->arrayForKey(QStringLiteral("a")), QVariantList{qint64(1)});
    EXPECT_TRUE(defaults->arrayForKey(QStringLiteral("m")).isEmpty());
    EXPECT_EQ(defaults->dictionaryForKey(QStringLiteral("m")).value(QStringLiteral("k")), QVariant(qint64(1)));
    EXPECT_TRUE(defaults->dictionaryForKey(QStringLiteral("d")).isEmpty());
}

TEST_F(UserDefaultsTest, RegisteredValuesSitUnderTheUsersAndStayOffDisk)
{
    auto defaults = open();
    KeyChanges changes(defaults.get());
    defaults->setInteger(QStringLiteral("Volume"), 80);
    // Drops the announcement of the setInteger() above, so that only those caused by the
    // registration are compared.
    changes.keys.clear();

    defaults->registerDefaults({{QStringLiteral("Volume"), 50},
                                {QStringLiteral("Auto Connect"), true},
                                {QStringLiteral("Host Name"), QStringLiteral("My Mac")}});
    // Only keys whose visible value may have changed are announced.
    EXPECT_EQ(changes.keys, (QStringList{QStringLiteral("Auto Connect"), QStringLiteral("Host Name")}));

    EXPECT_EQ(defaults->integerForKey(QStringLiteral("Volume")), 80);
    EXPECT_TRUE(defaults->holdsBool(QStringLiteral("Auto Connect")));
    // persistentObject() looks at the user's values alone, while holdsBool() above also saw the
    // registered one.
    EXPECT_FALSE(defaults->persistentObject(QStringLiteral("Auto Connect")).isValid());

    // A later registration of a key wins over the earlier one.
    defaults->registerDefaults({{QStringLiteral("Host Name"), QStringLiteral("Den")}});
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("Host Name")), QStringLiteral("Den"));

    // Removing the user's value shows the registered one again.
    defaults->removeObject(QStringLiteral("Volume"));
    // The int 50 was registered, and it reads back widened to qint64 just as a set value does.
    EXPECT_EQ(strictVariantDifference(qint64(50), defaults->object(QStringLiteral("Volume"))).toStdString(), "");
    defaults->setBool(QStringLiteral("Auto Connect"), false);
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("Auto Connect")));

    ASSERT_TRUE(defaults->synchronize());
    // Only the user's false is on disk. Volume was removed again, and Host Name was never more
    // than a registered value.
    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("Auto Connect"), false}}, storedOnDisk(path()))
                  .toStdString(),
              "");
    defaults.reset();
    auto fresh = open();
    // Registered values belong to the instance they were given to; a new store knows none until
    // they are registered again.
    EXPECT_FALSE(fresh->contains(QStringLiteral("Host Name")));
    EXPECT_FALSE(fresh->contains(QStringLiteral("Volume")));
}

TEST_F(UserDefaultsTest, RegistersTheBundledDefaultsFile)
{
    const QString bundled = xdg.root() + QStringLiteral("/Defaults.plist");
    writeFile(bundled,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n<dict>\n"
              "\t<key>Show Dock Icon</key>\n\t<false/>\n"
              "\t<key>Poll Interval</key>\n\t<real>1.5</real>\n"
              "\t<key>Hotkeys</key>\n\t<array>\n\t\t<integer>49</integer>\n\t</array>\n"
              "</dict>\n</plist>\n");
    auto defaults = open();
    ASSERT_TRUE(defaults->registerDefaultsFromFile(bundled));
    EXPECT_TRUE(defaults->holdsBool(QStringLiteral("Show Dock Icon")));
    EXPECT_EQ(strictVariantDifference(1.5, defaults->object(QStringLiteral("Poll Interval"))).toStdString(), "");
    EXPECT_EQ(strictVariantDifference(QVariantList{qint64(49)}, defaults->object(QStringLiteral("Hotkeys"))).toStdString(), "");
    // Values from the bundled file go to the registered layer, so none of them counts as the
    // user's.
    EXPECT_TRUE(defaults->persistentValues().isEmpty());

    struct Bad {
        const char *name;
        const char *contents; // nullptr: no file at all
    };
    const Bad bad[] = {
        {"missing", nullptr},
        {"malformed", "<plist><dict><key>A</key></dict></plist>"},
        {"not a dictionary", "<plist><array><true/></array></plist>"},
    };
    // Each case gets a file and a store of its own, so nothing carries over from one to the next.
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        const QString file = xdg.root() + QStringLiteral("/bad-") + QString::fromLatin1(b.name) + QStringLiteral(".plist");
        if (b.contents)
            writeFile(file, b.contents);
        auto other = open();
        // Made after the store is opened, so the single warning expected below comes from the
        // failed registration.
        PlatformWarnings warnings;
        EXPECT_FALSE(other->registerDefaultsFromFile(file));
        EXPECT_EQ(warnings.messages().size(), 1);
        // The malformed file names the key A but gives it no value; nothing of a file that fails
        // to parse may be registered.
        EXPECT_FALSE(other->contains(QStringLiteral("A")));
    }
}

TEST_F(UserDefaultsTest, InvalidValueRemovesAndUnsupportedValueIsRefused)
{
    auto defaults = open();
    KeyChanges changes(defaults.get());
    defaults->setString(QStringLiteral("Title"), QStringLiteral("kept"));
    changes.keys.clear();

    {
        PlatformWarnings warnings;
        // An image has no property list form. The next value hides the problem one level down:
        // U+0001 is not allowed in XML 1.0, so strings inside containers must be checked too.
        EXPECT_FALSE(defaults->setValue(QStringLiteral("Title"), QImage(1, 1, QImage::Format_RGB32)));
        EXPECT_FALSE(defaults->setValue(QStringLiteral("Title"),
                                        QVariantMap{{QStringLiteral("bad"), QString(QChar(u'\x01'))}}));
        EXPECT_FALSE(defaults->setValue(QString(QChar(u'\x02')), true)); // the key must be writable too
        EXPECT_EQ(warnings.messages().size(), 3);
    }
    // A refused value leaves the earlier one in place and announces nothing.
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("Title")), QStringLiteral("kept"));
    EXPECT_TRUE(changes.keys.isEmpty());

    // An invalid QVariant means removal, which is a success and not a refusal, so this returns
    // true without a warning.
    EXPECT_TRUE(defaults->setValue(QStringLiteral("Title"), QVariant()));
    EXPECT_FALSE(defaults->contains(QStringLiteral("Title")));
    EXPECT_EQ(changes.keys, QStringList{QStringLiteral("Title")});
    defaults->removeObject(QStringLiteral("Title")); // already gone: no second announcement
    EXPECT_EQ(changes.keys, QStringList{QStringLiteral("Title")});

    ASSERT_TRUE(defaults->synchronize());
    // The file holds an empty dictionary, so storedOnDisk() gives an empty map here and not the
    // invalid QVariant of a missing file.
    EXPECT_EQ(strictVariantDifference(QVariantMap{}, storedOnDisk(path())).toStdString(), "");
}

TEST_F(UserDefaultsTest, SavesAreQueuedOnTheEventLoopAndCoalesced)
{
    auto defaults = open();
    // Three changes without a return to the event loop. The file must later show A as 3, the last
    // value set, and B as 2.
    defaults->setInteger(QStringLiteral("A"), 1);
    defaults->setInteger(QStringLiteral("B"), 2);
    defaults->setInteger(QStringLiteral("A"), 3);
    // Nothing is written inside setValue.
    EXPECT_FALSE(QFile::exists(path()));

    ASSERT_TRUE(EventWait::until([&] { return QFile::exists(path()); }));
    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("A"), qint64(3)}, {QStringLiteral("B"), qint64(2)}},
                                      storedOnDisk(path()))
                  .toStdString(),
              "");

    defaults->removeObject(QStringLiteral("B"));
    // The file already exists from the first save, so this waits for its content: one key left
    // once B is gone.
    ASSERT_TRUE(EventWait::until([&] { return storedOnDisk(path()).toMap().size() == 1; }));

    // synchronize() writes at once, without the event loop.
    defaults->setBool(QStringLiteral("C"), true);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_TRUE(storedOnDisk(path()).toMap().value(QStringLiteral("C")).toBool());
}

TEST_F(UserDefaultsTest, ChangesStayPendingWhenTheFileCannotBeWritten)
{
    // A plain file where the folder should be makes every save fail.
    const QString folder = xdg.configHome() + QLatin1Char('/') + kFolder;
    writeFile(folder, "in the way");

    auto defaults = open();
    defaults->setString(QStringLiteral("Last Host Name"), QStringLiteral("Study"));
    {
        PlatformWarnings warnings;
        EXPECT_FALSE(defaults->synchronize());
        EXPECT_FALSE(warnings.messages().isEmpty());
    }
    // A failed save must not cost the value in memory.
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("Last Host Name")), QStringLiteral("Study"));

    // With the obstacle gone the same store saves again without another setString(), which works
    // only if the failed change was still counted as unsaved.
    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(defaults->synchronize());
    defaults.reset();
    EXPECT_EQ(open()->stringForKey(QStringLiteral("Last Host Name")), QStringLiteral("Study"));
}

TEST_F(UserDefaultsTest, UnreadableFileIsSetAsideAtTheFirstSave)
{
    struct Case {
        const char *name;
        QByteArray contents;
    };
    const Case cases[] = {
        {"garbage", QByteArrayLiteral("\x00\x01 not a property list \xFF")},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Volume</key><integer>5"},
        {"array at the top", "<plist version=\"1.0\"><array><true/></array></plist>"},
        {"empty file", ""},
    };
    const QString aside = path() + QStringLiteral(".corrupt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copy left by the case before, so that the checks below speak of this case
        // alone.
        QFile::remove(aside);
        writeFile(path(), c.contents);
        {
            PlatformWarnings warnings;
            auto defaults = open();
            // Loading reports the bad file once and starts empty. Even the truncated file, which
            // breaks off inside the value of Volume, yields no part of its content.
            EXPECT_EQ(warnings.messages().size(), 1);
            EXPECT_TRUE(defaults->persistentValues().isEmpty());
            EXPECT_FALSE(defaults->contains(QStringLiteral("Volume")));
            EXPECT_TRUE(defaults->synchronize()); // nothing changed: nothing written
        }
        // Opening and closing without a change must leave the bad file as it was, with no copy
        // made.
        EXPECT_EQ(fileBytes(path()), c.contents);
        EXPECT_FALSE(QFile::exists(aside));

        {
            auto defaults = open();
            // The first real change is what moves the bad file aside, as saving would otherwise
            // overwrite the only copy of its content.
            defaults->setInteger(QStringLiteral("Volume"), 70);
            ASSERT_TRUE(defaults->synchronize());
            EXPECT_TRUE(QFile::exists(aside));
            EXPECT_EQ(fileBytes(aside), c.contents);
            // By now the file at path() is the store's own good one. Moving that aside as well
            // would replace the bytes being kept.
            defaults->setInteger(QStringLiteral("Volume"), 71);
            ASSERT_TRUE(defaults->synchronize());
            EXPECT_EQ(fileBytes(aside), c.contents); // set aside once, not overwritten later
        }
        PlatformWarnings warnings;
        auto fresh = open();
        EXPECT_TRUE(warnings.messages().isEmpty());
        EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("Volume"), qint64(71)}}, fresh->persistentValues())
                      .toStdString(),
                  "");
        // The store goes before its file is removed, so the next case starts with neither.
        fresh.reset();
        QFile::remove(path());
    }

    // A folder where the file should be cannot be opened: the same treatment.
    ASSERT_TRUE(QDir().mkpath(path()));
    {
        PlatformWarnings warnings;
        auto defaults = open();
        EXPECT_EQ(warnings.messages().size(), 1);
        defaults->setBool(QStringLiteral("Want Server"), true);
        ASSERT_TRUE(defaults->synchronize());
    }
    // The last case of the loop left a plain file under this name, so the folder must have taken
    // its place: an older copy does not block a newer one.
    EXPECT_TRUE(QFileInfo(aside).isDir());
    EXPECT_TRUE(open()->boolForKey(QStringLiteral("Want Server")));
}

TEST_F(UserDefaultsTest, KeyChangedComesOnTheMainThread)
{
    auto defaults = open();
    KeyChanges changes(defaults.get());

    // On the main thread the signal comes at once.
    defaults->setBool(QStringLiteral("Show Dock Icon"), true);
    EXPECT_EQ(changes.keys, QStringList{QStringLiteral("Show Dock Icon")});

    // Thread t stores t * 1000 + i under its own key, for example 2007 under t2-k7. As i stays
    // below 1000, no two keys share a value, so a mixed-up write would show.
    constexpr int kThreads = 4;
    constexpr int kKeysPerThread = 150;
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> misreads{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&defaults, &misreads, t] {
            for (int i = 0; i < kKeysPerThread; ++i) {
                const QString key = QStringLiteral("t%1-k%2").arg(t).arg(i);
                defaults->setInteger(key, t * 1000 + i);
                // A thread reads its own write back at once.
                if (defaults->integerForKey(key) != t * 1000 + i)
                    ++misreads;
                // Reads a key shared by all threads while the others write, so that reads and
                // writes overlap; the value itself is not checked.
                defaults->boolForKey(QStringLiteral("Show Dock Icon"));
            }
        }));
        threads.back()->start();
    }
    // The main thread blocks here without running its event loop, so a setInteger() that waited
    // for the main thread to deliver the signal would run into the 10 s limit.
    for (auto &thread : threads)
        ASSERT_TRUE(thread->wait(QDeadlineTimer(10000)));
    EXPECT_EQ(misreads.load(), 0);

    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kKeysPerThread; ++i)
            ASSERT_EQ(defaults->integerForKey(QStringLiteral("t%1-k%2").arg(t).arg(i)), t * 1000 + i);
    }
    // Signals for the workers' changes arrive through the main event loop: 1 from the start plus 4
    // * 150 makes 601, one for each key, with none merged or lost.
    ASSERT_TRUE(EventWait::until([&] { return changes.keys.size() == 1 + kThreads * kKeysPerThread; }));
    EXPECT_TRUE(changes.onMainThread);

    ASSERT_TRUE(defaults->synchronize());
    defaults.reset();
    EXPECT_EQ(open()->persistentValues().size(), 1 + kThreads * kKeysPerThread);
}

TEST_F(UserDefaultsTest, ObjectMadeOnAWorkerBelongsToTheMainThread)
{
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<QThread> worker(QThread::create([&] { defaults = open(); }));
    worker->start();
    // The worker must have ended before defaults is read, as the pointer is shared without a lock.
    ASSERT_TRUE(worker->wait(QDeadlineTimer(10000)));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->thread(), QCoreApplication::instance()->thread());
    // The save is queued to the thread the store belongs to. The worker has finished and runs no
    // loop, so the file appears only if the store was moved to the main thread.
    defaults->setInteger(QStringLiteral("Q"), 1);
    ASSERT_TRUE(EventWait::until([&] { return QFile::exists(path()); }));
}

TEST_F(UserDefaultsTest, StandardInstanceCanBeReplaced)
{
    const QString elsewhere = xdg.root() + QStringLiteral("/elsewhere/test.plist");
    // Not deleted here: setStandard() takes the instance over. The folder "elsewhere" does not
    // exist yet, so the save has to create it.
    auto *replacement = new UserDefaults(elsewhere);
    UserDefaults::setStandard(replacement);
    EXPECT_EQ(&UserDefaults::standard(), replacement);
    UserDefaults::standard().setBool(QStringLiteral("Control Mac"), true);

    UserDefaults::setStandard(nullptr); // the replaced instance saves as it goes
    EXPECT_TRUE(storedOnDisk(elsewhere).toMap().value(QStringLiteral("Control Mac")).toBool());

    // After nullptr, standard() makes a new instance on the usual file, which knows nothing of
    // what the replacement held.
    EXPECT_EQ(UserDefaults::standard().filePath(), path());
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("Control Mac")));
}

TEST_F(UserDefaultsTest, StandardInstanceSavesWhenTheApplicationEnds)
{
    // A separate program: its application object, unlike this one's, goes away.
    QProcess writer;
    // The child process inherits this environment, including the redirected XDG variables, so its
    // standard file is the one that path() names here.
    writer.start(QStringLiteral(TROVINE_TEST_TOOLS_DIR "/defaults-writer"),
                 {QStringLiteral("Last Host Name"), QStringLiteral("Kitchen")});
    ASSERT_TRUE(writer.waitForFinished(20000)) << writer.errorString().toStdString();
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    // Opened only after the child has ended, so the value can only have come from the save at its
    // exit.
    EXPECT_EQ(open()->stringForKey(QStringLiteral("Last Host Name")), QStringLiteral("Kitchen"));
}

} // namespace
