/*
 * Runs the favourites store against real files: a fixture supplies throwaway data folders, a
 * LocalStoreStack finds its file under them, and the tests compare the records, the alerts and the
 * bytes on disk with what they expect. The folder and the store come into being when the context
 * is first asked for, so a test puts its obstacles or prepared files in place before that call. A
 * restart is played by building a second stack on the same file. Helpers make files through a
 * stack or through plain SQLite connections, and a parameterized suite feeds them to the opening
 * check. The last test kills a separate writer process and compares the names it reported with
 * those stored.
 */
#include "app/AppDelegate.h"
#include "app/LocalStoreStack.h"
#include "model/CoreDataController.h"
#include "model/Track.h"
#include "platform/ObjectContextProvider.h"
#include "platform/SerialQueue.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "model/Favorite.h"
#include "platform/LocalStore.h"
#include "platform/ManagedObjectContext.h"
#include "support/RecordingAlertPresenter.h"
#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look the
// same here. Callers that must tell them apart check existence or the list of names as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Returns void because ASSERT_* leaves a function with a plain return. A failure ends only this
// helper, not the calling test, which goes on unless it checks for fatal failures itself.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs statements on a SQLite file through a connection of its own, as another program would.
void runSql(const QString &path, const QStringList &statements)
{
    // Qt keeps connections in a table by name and replaces one whose name is added again, so the
    // name is derived from the path to keep files apart.
    const QString name = QStringLiteral("test.sql.%1").arg(qHash(path));
    {
        // The inner block destroys the query and the database handle before removeDatabase runs;
        // Qt warns that the connection is still in use if a handle outlives its entry.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString &statement : statements)
            ASSERT_TRUE(query.exec(statement)) << qPrintable(statement);
        // A SELECT can leave its statement active with a read lock on the file; finishing it lets
        // the connection close with nothing pending.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The new record exists only in the context until the caller saves. Gives null when the context
// does not hand back a Favorite, so callers that go on to use the result assert on it first.
FavoritePtr insertFavorite(ManagedObjectContext &context, const QString &name, const QString &album,
                           const QString &artist)
{
    auto favorite = std::dynamic_pointer_cast<Favorite>(context.insertNewObject(QStringLiteral("Favorite")));
    if (favorite) {
        favorite->setTrackName(name);
        favorite->setTrackAlbum(album);
        favorite->setTrackArtist(artist);
    }
    return favorite;
}

// With no conditions this fetches all favourites. A failed fetch gives the same empty list as a
// fetch without matches, so an isEmpty() check alone does not show that the fetch worked.
QList<FavoritePtr> fetchAll(ManagedObjectContext &context, const QList<QPair<QString, QVariant>> &equalTo = {})
{
    FetchRequest request;
    request.entityName = QStringLiteral("Favorite");
    request.equalTo = equalTo;
    QList<FavoritePtr> favorites;
    const auto records = context.executeFetchRequest(request);
    if (records) {
        for (const auto &record : *records)
            favorites.append(std::dynamic_pointer_cast<Favorite>(record));
    }
    return favorites;
}

class LocalStoreStackTest : public ::testing::Test
{
protected:
    // Spelled out here rather than asked of the stack, so that the tests check the location the
    // stack computes against an independent value.
    QString folder() const { return xdg.dataHome() + QStringLiteral("/co.ferrow.Trovine"); }
    QString storePath() const { return folder() + QStringLiteral("/Trovine.storedata"); }

    TemporaryXdgFolders xdg;
    // No test hands this to a stack: being alive during the test is enough for it to receive the
    // alerts. It collects over the whole test, so one that builds several stacks compares counts
    // before and after.
    RecordingAlertPresenter alerts;
};

TEST_F(LocalStoreStackTest, FirstUseCreatesTheFolderAndAnEmptyStoreWithoutAlert)
{
    // No XDG data folder at all: the intermediate folders are made too.
    QDir(xdg.dataHome()).removeRecursively();
    // Building the stack and asking for its folder leave the disk alone; the call for the context
    // below is what creates the folder and the store.
    LocalStoreStack stack;

    EXPECT_EQ(stack.applicationDocumentsDirectory(), folder());
    EXPECT_FALSE(QFileInfo::exists(folder())) << "computing the location creates nothing";

    const auto context = stack.managedObjectContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_TRUE(fetchAll(*context).isEmpty());
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(stack.managedObjectContext(), context) << "one context for the whole run";
    EXPECT_EQ(stack.persistentStoreCoordinator()->filePath(), storePath());

    // The model declares the seven attributes with their types.
    const auto entity = stack.managedObjectModel()->entity(QStringLiteral("Favorite"));
    ASSERT_NE(entity, nullptr);
    QStringList names;
    for (const auto &attribute : entity->attributes)
        names.append(attribute.name);
    // Compared as a list, so the order in which the model declares the attributes counts as well
    // as their names.
    EXPECT_EQ(names, (QStringList{"trackName", "trackAlbum", "trackArtist", "iTunesPlayKey",
                                  "spotifyPlayKey", "rdioPlayKey", "creationDate"}));
    EXPECT_EQ(entity->attribute(QStringLiteral("creationDate"))->type, StoreModel::AttributeType::Date);
}

TEST_F(LocalStoreStackTest, AFileWhereTheFolderBelongsGivesOneAlertAndNoStoreForTheRun)
{
    // Only the parent is made, so that the next write can put a plain file exactly where the stack
    // wants its folder.
    ASSERT_TRUE(QDir().mkpath(xdg.dataHome()));
    const QByteArray contents("my own notes, not a folder\n");
    writeFile(folder(), contents);

    LocalStoreStack stack;
    EXPECT_EQ(stack.managedObjectContext(), nullptr);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().title, QStringLiteral("Failed to initialize the application's saved data"));
    // Compared in full, path included, because a file in the folder's place has a message of its
    // own; the other failures share a general one.
    EXPECT_EQ(alerts.last().message,
              QStringLiteral("Expected a folder to store application data, found a file ") + folder() + QStringLiteral("."));

    // Later reads give nothing and show nothing; the file is left as it was.
    EXPECT_EQ(stack.managedObjectContext(), nullptr);
    // The failure is remembered: the coordinator is refused too, and neither this call nor the
    // second one for the context adds to the alert count.
    EXPECT_EQ(stack.persistentStoreCoordinator(), nullptr);
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_TRUE(QFileInfo(folder()).isFile());
    EXPECT_EQ(readAll(folder()), contents);
}

TEST_F(LocalStoreStackTest, AFolderThatCannotBeMadeGivesOneGeneralAlertAndTouchesNothing)
{
    // One way to block the folder: `make` sets the obstacle up, and `unchanged` tells after the
    // attempt whether the stack left it alone. The obstacle's path is also what the loop deletes
    // before the next case.
    struct Case {
        const char *what;
        QString obstacle; // what stands in the way, left as it is
        std::function<void()> make;
        std::function<bool()> unchanged;
    };
    const QString dangling = folder();
    const QString dataHome = xdg.dataHome();
    const Case cases[] = {
        {"a dangling link where the folder belongs", dangling,
         [&] {
             ASSERT_TRUE(QDir().mkpath(dataHome));
             // The link sits at the store folder's path and points to a name that does not exist,
             // so a plain existence check reports nothing there although the path is taken.
             ASSERT_TRUE(QFile::link(dataHome + QStringLiteral("/elsewhere"), dangling));
         },
         [&] {
             // QFileInfo::exists follows links, so the link itself is asked about with isSymLink.
             // The last condition catches a folder made through the link, at its target.
             return QFileInfo(dangling).isSymLink()
                 && QFileInfo(dangling).symLinkTarget() == dataHome + QStringLiteral("/elsewhere")
                 && !QFileInfo::exists(dataHome + QStringLiteral("/elsewhere"));
         }},
        {"a file where the data folder belongs", dataHome,
         [&] {
             // The data folder has to go before a file can take its path; here the stack fails one
             // level higher than in the first case.
             QDir(dataHome).removeRecursively();
             writeFile(dataHome, "not a folder");
         },
         [&] { return QFileInfo(dataHome).isFile() && readAll(dataHome) == "not a folder"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // The recorder is shared by the cases, so each one is measured against the count it
        // started with: the first goes from 0 to 1, the second from 1 to 2.
        const qsizetype alertsBefore = alerts.count();
        LocalStoreStack stack;
        EXPECT_EQ(stack.managedObjectContext(), nullptr);
        ASSERT_EQ(alerts.count(), alertsBefore + 1);
        EXPECT_EQ(alerts.last().title, QStringLiteral("Failed to initialize the application's saved data"));
        EXPECT_TRUE(alerts.last().message.startsWith(
            QStringLiteral("There was an error creating or loading the application's saved data.")))
            << qPrintable(alerts.last().message);
        EXPECT_EQ(stack.managedObjectContext(), nullptr);
        EXPECT_EQ(alerts.count(), alertsBefore + 1) << "no second alert";
        EXPECT_TRUE(c.unchanged()) << qPrintable(c.obstacle);
        // Clear the way for the next case.
        QFile::remove(c.obstacle);
        // Removing the second obstacle takes away the data folder's own path, so it is made again;
        // after the first case it still stands and this changes nothing.
        ASSERT_TRUE(QDir().mkpath(dataHome));
    }
}

// Every file in `folder` (hidden ones included) with its bytes.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    // QMap keeps its keys sorted, so the name lists of two snapshots can be compared directly,
    // whatever order the file system lists them in.
    QMap<QString, QByteArray> contents;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        contents.insert(name, readAll(folder + QLatin1Char('/') + name));
    return contents;
}

// A store of ours at the stack's place holding favourites of these names.
void writeOurStore(const QStringList &names)
{
    // Takes no path: the stack finds the store's place itself. A case that calls this and then
    // edits the file at `path` relies on the two being the same file.
    LocalStoreStack writer;
    auto context = writer.managedObjectContext();
    ASSERT_NE(context, nullptr);
    for (const QString &name : names)
        insertFavorite(*context, name, QStringLiteral("Album"), QStringLiteral("Artist"));
    // Up to here the favourites are only in memory; this save is what puts them into the file.
    ASSERT_TRUE(context->save());
}

// A store of ours that fills many pages of the file: 400 favourites with long names.
void writeOurStoreOfManyPages()
{
    // "Song 12 " has 8 characters and becomes 64 when repeated eight times. Over the 400 names
    // that makes 27,920 characters, more than the 16,384 bytes the truncation case asks for.
    QStringList names;
    for (int i = 0; i < 400; ++i)
        names.append(QStringLiteral("Song %1 ").arg(i).repeated(8));
    writeOurStore(names);
}

// Whether a plain read-write open of the database at `path` would roll back the journal beside
// it, tried on copies of both files: SQLite deletes a journal it rolled back.
bool hasHotJournal(const QString &path)
{
    QTemporaryDir scratch;
    // SQLite looks for a journal under the database's own name plus "-journal", so the copied
    // journal has to be renamed along with the copied database.
    const QString copy = scratch.filePath(QStringLiteral("copy.db"));
    if (!QFile::copy(path, copy) || !QFile::copy(path + QStringLiteral("-journal"), copy + QStringLiteral("-journal")))
        return false;
    // SQLite looks for a journal to roll back when it first reads, not when the connection opens,
    // so a query that touches the schema is needed to set it off.
    runSql(copy, {QStringLiteral("SELECT count(*) FROM sqlite_master")});
    return !QFileInfo::exists(copy + QStringLiteral("-journal"));
}

// Leaves the database at `path` as a writer killed in the middle of a transaction leaves it:
// part of the change already written into the file, and beside it the journal that undoes it.
// The change runs on a copy with a tiny page cache, so it spills into the file before any
// commit; the two files taken at that moment are what SIGKILL would leave, since no lock
// outlives its process.
void leaveUnfinishedChange(const QString &path, const QStringList &statements)
{
    // Kept to prove at the end that the change reached the file; without that the case would hold
    // an untouched database and test nothing.
    const QByteArray before = readAll(path);
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("writer.db"));
    ASSERT_TRUE(QFile::copy(path, copy));
    const QString name = QStringLiteral("test.unfinished");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(copy);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // Only the rollback-journal modes put a "-journal" file beside the database; in WAL mode
        // there would be nothing of that name to copy.
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
        // The size is in pages. The callers' 300 rows of 400 characters and more come to over
        // 120,000 bytes, far beyond two pages, so SQLite has to write changed pages into the file
        // early, and the journal before them.
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA cache_size = 2")));
        // One explicit transaction around the statements; otherwise each would commit by itself
        // and delete its journal.
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN")));
        for (const QString &statement : statements)
            ASSERT_TRUE(query.exec(statement)) << qPrintable(statement);
        // Both files are taken while the transaction is open. After the rollback the database
        // would hold its old contents again and the journal would be gone.
        writeFile(path, readAll(copy));
        writeFile(path + QStringLiteral("-journal"), readAll(copy + QStringLiteral("-journal")));
        ASSERT_TRUE(query.exec(QStringLiteral("ROLLBACK")));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    ASSERT_NE(readAll(path), before) << "the change did not reach the file before its commit";
    // The copied journal must be one that SQLite would act on; a leftover it ignores would make
    // the cases that use it pass without testing anything.
    ASSERT_TRUE(hasHotJournal(path));
}

// The recursive query counts from 1 to 50, and %.400c repeats its character 400 times, so the
// notes take up about 20,000 bytes: several pages that a careless opening could alter.
const QStringList kAnotherProgramsNotes = {
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
    "INSERT INTO notes (body) SELECT printf('keep me %d %.400c', i, 'x') FROM n"};
// The insert mostly adds pages at the end. The update rewrites the 50 notes that were there
// before, so the journal holds old page contents that a rollback would put back.
const QStringList kAnotherProgramsUnfinishedChange = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
    "INSERT INTO notes (body) SELECT printf('half-written %d %.400c', i, 'y') FROM n",
    "UPDATE notes SET body = 'rewritten' WHERE id <= 50"};

struct OpenCase {
    const char *name;
    std::function<void(const QString &path)> make; // the file at the store's place, and what is beside it
    // An empty list and no list differ: the first expects a store that opens without favourites,
    // the second expects a refusal with one alert.
    std::optional<QStringList> opensWith;           // the favourites it opens with; none: refused
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.name; }

class StoreOpenCheckTest : public LocalStoreStackTest, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(StoreOpenCheckTest, OpensOnlyOurStoreOrANewOneAndLeavesEveryOtherFileAsItWas)
{
    // The case's `make` may write straight to the store's path, which needs the folder to exist
    // already.
    ASSERT_TRUE(QDir().mkpath(folder()));
    GetParam().make(storePath());
    // An ASSERT inside `make` only leaves that function, so the test asks here whether one failed
    // before it trusts the prepared file.
    ASSERT_FALSE(HasFatalFailure());
    // Taken after the case is prepared and before the stack exists, so any difference found later
    // comes from the opening.
    const QMap<QString, QByteArray> before = folderContents(folder());

    LocalStoreStack stack;
    const auto context = stack.managedObjectContext();
    if (const std::optional<QStringList> &expected = GetParam().opensWith) {
        ASSERT_NE(context, nullptr) << qPrintable(alerts.count() ? alerts.last().message : QString());
        EXPECT_EQ(alerts.count(), 0);
        QStringList names;
        for (const auto &favorite : fetchAll(*context))
            names.append(favorite->trackName().value_or(QString()));
        EXPECT_EQ(names, *expected);
        // Every attribute has its column: a new favourite saves and reads back after a restart.
        const auto added = insertFavorite(*context, "Added", "Album", "Artist");
        ASSERT_NE(added, nullptr);
        // This key has no column in the earlier layout's table, so reading it back from a second
        // stack shows that opening added the column to the file and not only to the model.
        added->setSpotifyPlayKey(QStringLiteral("spotify:track:9"));
        ASSERT_TRUE(context->save());
        LocalStoreStack reopened;
        const auto readBack = fetchAll(*reopened.managedObjectContext(), {{"trackName", "Added"}});
        ASSERT_EQ(readBack.size(), 1);
        EXPECT_EQ(readBack[0]->spotifyPlayKey(), QStringLiteral("spotify:track:9"));
        return;
    }
    EXPECT_EQ(context, nullptr);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().title, QStringLiteral("Failed to initialize the application's saved data"));
    EXPECT_TRUE(alerts.last().message.startsWith(
        QStringLiteral("There was an error creating or loading the application's saved data.")))
        << qPrintable(alerts.last().message);
    EXPECT_EQ(stack.managedObjectContext(), nullptr);
    EXPECT_EQ(alerts.count(), 1);
    // The file and its journal byte for byte as they were, and nothing put beside them.
    const QMap<QString, QByteArray> after = folderContents(folder());
    // The names are compared first, so a file that the check left beside the store, such as a new
    // journal, shows up by name in the failure.
    EXPECT_EQ(QStringList(after.keys()).join(", ").toStdString(), QStringList(before.keys()).join(", ").toStdString());
    // Comparing inside EXPECT_TRUE makes a failure name the file instead of printing its bytes.
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_TRUE(after.value(it.key()) == it.value()) << qPrintable(it.key()) << " changed";
}

// Our own stores and blank files open; the rest are refused. Neither the mark nor the table is
// enough alone: our table under another application_id is refused, and so is our mark over a table
// with a wrong column type. The lambda at the end turns the case names into test names, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreOpenCheckTest,
    ::testing::Values(
        OpenCase{"OurStore", [](const QString &) { writeOurStore({"One", "Two"}); }, QStringList{"One", "Two"}},
        OpenCase{"OurStoreOfAnEarlierLayout",
                 [](const QString &path) {
                     // Written before the play keys were kept: the columns are added on opening.
                     runSql(path, {"PRAGMA application_id = 1414680406", "PRAGMA user_version = 1",
                                   "CREATE TABLE Favorite (id INTEGER PRIMARY KEY, trackName TEXT, trackAlbum TEXT, "
                                   "trackArtist TEXT, creationDate INTEGER)",
                                   "INSERT INTO Favorite (trackName) VALUES ('Old')"});
                 },
                 QStringList{"Old"}},
        // What a start stopped before its first save leaves behind.
        OpenCase{"EmptyFile", [](const QString &path) { writeFile(path, QByteArray()); }, QStringList{}},
        OpenCase{"EmptyDatabase",
                 [](const QString &path) { runSql(path, {"CREATE TABLE t (x)", "DROP TABLE t"}); }, QStringList{}},
        OpenCase{"NotADatabase",
                 [](const QString &path) {
                     // Two hundred lines of 48 bytes make 9,600, well past the 100 bytes of an
                     // SQLite header, so the file is refused for what it holds and not for being
                     // short.
                     QByteArray text;
                     for (int i = 0; i < 200; ++i)
                         text += "<plist><dict><key>Favorite</key></dict></plist>\n";
                     writeFile(path, text);
                 },
                 std::nullopt},
        OpenCase{"Zeros", [](const QString &path) { writeFile(path, QByteArray(3 * 4096, '\0')); }, std::nullopt},
        OpenCase{"SignatureThenGarbage",
                 [](const QString &path) {
                     // The length of 16 is given so that the zero byte ending SQLite's signature
                     // is included; the file passes a look at the signature and fails on what
                     // follows.
                     writeFile(path, QByteArray("SQLite format 3\0", 16) + QByteArray(4096, '\xA5'));
                 },
                 std::nullopt},
        OpenCase{"TruncatedInsideTheHeader",
                 [](const QString &path) {
                     writeOurStore({"One"});
                     // An SQLite header is 100 bytes long and keeps the application_id in bytes 68
                     // to 71. Cutting at 72 leaves both the signature and our mark readable in a
                     // file that is no database.
                     writeFile(path, readAll(path).left(72));
                 },
                 std::nullopt},
        OpenCase{"TruncatedStore",
                 [](const QString &path) {
                     writeOurStoreOfManyPages();
                     const QByteArray whole = readAll(path);
                     ASSERT_GT(whole.size(), 4 * 4096);
                     // Keeps 9,192 bytes, so the header is whole and the file breaks off inside
                     // its third block of 4,096. The assertion above makes sure that something is
                     // really cut off.
                     writeFile(path, whole.left(2 * 4096 + 1000));
                 },
                 std::nullopt},
        OpenCase{"DamagedStore",
                 [](const QString &path) {
                     // A real store of ours with a page in the middle overwritten.
                     writeOurStoreOfManyPages();
                     QFile file(path);
                     ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                     ASSERT_GT(file.size(), 3 * 4096);
                     // Overwrites bytes 8,192 to 12,287 and leaves the start of the file alone, so
                     // the signature and the mark still look right and the damage shows only
                     // further in. The size check keeps the write from lengthening the file.
                     file.seek(2 * 4096);
                     file.write(QByteArray(4096, '\x5A'));
                 },
                 std::nullopt},
        OpenCase{"OurMarkFromANewerVersion",
                 [](const QString &path) {
                     writeOurStore({"One"});
                     // Only the version number changes, from a store that would open; the table
                     // and its columns stay as our own code made them.
                     runSql(path, {"PRAGMA user_version = 2"});
                 },
                 std::nullopt},
        OpenCase{"OurMarkButWrongColumnType",
                 [](const QString &path) {
                     // creationDate is TEXT here, while the earlier layout that opens declares it
                     // INTEGER.
                     runSql(path, {"PRAGMA application_id = 1414680406",
                                   "CREATE TABLE Favorite (id INTEGER PRIMARY KEY, trackName TEXT, creationDate TEXT)",
                                   "INSERT INTO Favorite (trackName, creationDate) VALUES ('a', 'b')"});
                 },
                 std::nullopt},
        OpenCase{"AnotherMarkOverOurTable",
                 [](const QString &path) {
                     // The table has all seven attributes, so its columns give no ground for
                     // refusal; the application_id is the foreign part.
                     runSql(path, {"PRAGMA application_id = 42",
                                   "CREATE TABLE Favorite (id INTEGER PRIMARY KEY, trackName TEXT, "
                                   "trackAlbum TEXT, trackArtist TEXT, iTunesPlayKey TEXT, "
                                   "spotifyPlayKey TEXT, rdioPlayKey TEXT, creationDate INTEGER)"});
                 },
                 std::nullopt},
        OpenCase{"DatabaseOfAnotherProgram", [](const QString &path) { runSql(path, kAnotherProgramsNotes); },
                 std::nullopt},
        OpenCase{"DatabaseOfAnotherProgramInWalMode",
                 [](const QString &path) {
                     // WAL mode is recorded in the file itself, and an ordinary open would put
                     // -wal and -shm files beside it, which the comparison of the folder would
                     // catch. The table's name matches ours, but no mark is set.
                     runSql(path, {"PRAGMA journal_mode = WAL",
                                   "CREATE TABLE Favorite (id INTEGER PRIMARY KEY, trackName TEXT)",
                                   "INSERT INTO Favorite (trackName) VALUES ('theirs')"});
                 },
                 std::nullopt},
        OpenCase{"DatabaseOfAnotherProgramWithAnUnfinishedChange",
                 [](const QString &path) {
                     runSql(path, kAnotherProgramsNotes);
                     // An ordinary read-write open would roll this journal back on its first read,
                     // changing the file and deleting the journal, so the refusal has to come
                     // before any such read.
                     leaveUnfinishedChange(path, kAnotherProgramsUnfinishedChange);
                 },
                 std::nullopt},
        OpenCase{"EmptyDatabaseWithTheJournalOfAnotherProgram",
                 [](const QString &path) {
                     runSql(path, kAnotherProgramsNotes);
                     leaveUnfinishedChange(path, kAnotherProgramsUnfinishedChange);
                     // The same journal beside a database with nothing in it: rolled back, it
                     // would write the other program's pages into the file.
                     QTemporaryDir scratch;
                     const QString empty = scratch.filePath(QStringLiteral("empty.db"));
                     runSql(empty, {"CREATE TABLE t (x)", "DROP TABLE t"});
                     // Replaces only the database; the journal left by the step above stays beside
                     // it. An empty database by itself opens, so the journal is what makes this
                     // case a refusal.
                     writeFile(path, readAll(empty));
                     ASSERT_TRUE(hasHotJournal(path));
                 },
                 std::nullopt}),
    [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

TEST_F(LocalStoreStackTest, OurStoreWithTheJournalOfAKilledSaveRollsBackAndOpens)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    writeOurStore({"One", "Two"});
    // The update renames 'One', so finding that name again later shows that changed rows were
    // restored, not just that the added ones vanished. The wrapper stops the test if an assertion
    // inside the helper failed.
    ASSERT_NO_FATAL_FAILURE(leaveUnfinishedChange(
        storePath(), {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                      "INSERT INTO Favorite (trackName, trackAlbum) SELECT 'Unfinished ' || i, printf('%.400c', 'y') "
                      "FROM n",
                      "UPDATE Favorite SET trackName = 'Renamed' WHERE trackName = 'One'"}));

    LocalStoreStack stack;
    const auto context = stack.managedObjectContext();
    ASSERT_NE(context, nullptr) << qPrintable(alerts.count() ? alerts.last().message : QString());
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(storePath() + QStringLiteral("-journal"))) << "the journal was rolled back";
    QStringList names;
    for (const auto &favorite : fetchAll(*context))
        names.append(favorite->trackName().value_or(QString()));
    EXPECT_EQ(names, (QStringList{"One", "Two"}));

    // The recovered store must also take new saves: the two restored favourites and this one make
    // the three that the second stack finds.
    insertFavorite(*context, "Three", "Album", "Artist");
    ASSERT_TRUE(context->save());
    LocalStoreStack reopened;
    EXPECT_EQ(fetchAll(*reopened.managedObjectContext()).size(), 3);
}

TEST_F(LocalStoreStackTest, EverySaveSyncsTheFolderAfterDeletingItsJournal)
{
    // A commit is done when its journal is deleted; synchronous=EXTRA (3) also syncs the
    // folder after that, so a power cut cannot bring the journal back and undo the save.
    {
        LocalStoreStack created;
        ASSERT_NE(created.managedObjectContext(), nullptr);
        EXPECT_EQ(created.persistentStoreCoordinator()->synchronousLevel(), 3) << "a new store";
        insertFavorite(*created.managedObjectContext(), "One", "Album", "Artist");
        ASSERT_TRUE(created.managedObjectContext()->save());
    }
    LocalStoreStack reopened;
    ASSERT_NE(reopened.managedObjectContext(), nullptr);
    // SQLite keeps the synchronous level per connection and not in the file, so it has to be set
    // on every opening; checking only a new store would miss a reopened one at the default level.
    EXPECT_EQ(reopened.persistentStoreCoordinator()->synchronousLevel(), 3) << "an existing store";
}

TEST_F(LocalStoreStackTest, ValuesSurviveARestartExactly)
{
    // The odd 123 milliseconds would be lost if the date were stored in whole seconds.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1780000000123, QTimeZone::utc());
    struct Row {
        QString name;
        QString album;
        QString artist;
        std::optional<QString> spotify;
    };
    // The first row holds quotes, SQL and placeholder characters. The second holds a full-width
    // letter, a character outside the 16-bit range and an e with a separate accent, which must
    // come back uncombined; it also has an empty album and no Spotify key.
    const QList<Row> rows = {
        {QStringLiteral("Robert'); DROP TABLE Favorite;--"), QStringLiteral("\"quoted\" ? %s"), QStringLiteral("A ? B"),
         QStringLiteral("spotify:track:1")},
        {QStringLiteral("Café Ｗide 🎵"), QStringLiteral(""), QStringLiteral("e\u0301"), std::nullopt},
    };
    {
        LocalStoreStack stack;
        auto context = stack.managedObjectContext();
        ASSERT_NE(context, nullptr);
        for (const Row &row : rows) {
            auto favorite = insertFavorite(*context, row.name, row.album, row.artist);
            ASSERT_NE(favorite, nullptr);
            favorite->setSpotifyPlayKey(row.spotify);
            favorite->setCreationDate(created);
        }
        ASSERT_TRUE(context->save());
    }
    LocalStoreStack reopened;
    auto context = reopened.managedObjectContext();
    ASSERT_NE(context, nullptr);
    const auto favorites = fetchAll(*context);
    // Fatal, because the loop below indexes the fetched list by the rows' positions.
    ASSERT_EQ(favorites.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(favorites[i]->trackName(), rows[i].name);
        // An empty text stays a text; it does not become absent.
        EXPECT_EQ(favorites[i]->trackAlbum(), rows[i].album);
        EXPECT_EQ(favorites[i]->trackArtist(), rows[i].artist);
        EXPECT_EQ(favorites[i]->spotifyPlayKey(), rows[i].spotify);
        // Never set on either row, so it must read back as absent and not as an empty text.
        EXPECT_EQ(favorites[i]->iTunesPlayKey(), std::nullopt);
        EXPECT_EQ(favorites[i]->creationDate(), created);
    }
    // The look-up takes the texts as values, never as SQL.
    EXPECT_EQ(fetchAll(*context, {{"trackName", rows[0].name}}).size(), 1);
    EXPECT_EQ(fetchAll(*context, {{"trackAlbum", QString()}}).size(), 1) << "a null text counts as the empty text";
    // Only the second row was saved without this key, so one match shows that an invalid value
    // looks for absent ones and does not switch the condition off.
    EXPECT_EQ(fetchAll(*context, {{"spotifyPlayKey", QVariant()}}).size(), 1) << "invalid matches absent";
}

TEST_F(LocalStoreStackTest, FetchesSeeUnsavedChangesAndGiveOneObjectPerRecord)
{
    LocalStoreStack stack;
    auto context = stack.managedObjectContext();
    ASSERT_NE(context, nullptr);
    auto kept = insertFavorite(*context, "Kept", "Album", "Artist");
    auto dropped = insertFavorite(*context, "Dropped", "Album", "Artist");
    ASSERT_TRUE(context->save());
    // The save gives the record its row number in the store, on the same object the caller already
    // holds.
    EXPECT_GT(kept->storeId(), 0);
    EXPECT_FALSE(context->hasChanges());

    const auto first = fetchAll(*context, {{"trackName", "Kept"}});
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0], kept) << "the same record object for the same row";

    // Unsaved: a renamed record is found by its new name only, a new one is found, a deleted
    // one is not.
    kept->setTrackName(QStringLiteral("Renamed"));
    insertFavorite(*context, "Fresh", "Album", "Artist");
    context->deleteObject(dropped);
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(fetchAll(*context, {{"trackName", "Kept"}}).isEmpty());
    EXPECT_EQ(fetchAll(*context, {{"trackName", "Renamed"}}).size(), 1);
    EXPECT_EQ(fetchAll(*context, {{"trackName", "Fresh"}}).size(), 1);
    EXPECT_TRUE(fetchAll(*context, {{"trackName", "Dropped"}}).isEmpty());

    // A detached copy is not the record: writing it changes nothing stored.
    auto copy = std::dynamic_pointer_cast<Favorite>(kept->detachedCopy());
    copy->setTrackName(QStringLiteral("Only the copy"));
    // The copy still leads back to its record but belongs to no context, so the save that follows
    // has no way to pick up its new name.
    EXPECT_EQ(copy->storedFavorite(), kept);
    EXPECT_FALSE(copy->managedObjectContext());

    ASSERT_TRUE(context->save());
    LocalStoreStack reopened;
    QStringList names;
    for (const auto &favorite : fetchAll(*reopened.managedObjectContext()))
        names.append(*favorite->trackName());
    // Read from the file by a second stack: the rename, the insert and the deletion went through
    // in one save, and the copy's name did not.
    EXPECT_EQ(names, (QStringList{"Renamed", "Fresh"}));
}

TEST_F(LocalStoreStackTest, AFailedSaveKeepsItsChangesForTheNextSave)
{
    LocalStoreStack stack;
    auto context = stack.managedObjectContext();
    ASSERT_NE(context, nullptr);
    insertFavorite(*context, "Waiting", "Album", "Artist");

    // Another connection holds the write lock: the save cannot go through.
    const QString lockName = QStringLiteral("test.lock");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
        other.setDatabaseName(storePath());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // EXCLUSIVE takes the lock at once; a plain BEGIN would take none until the first read or
        // write, and the save would go through.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QString error;
        EXPECT_FALSE(context->save(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(context->hasChanges());
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(lockName);

    // Nothing is changed between the two saves, so this one can store the favourite only if the
    // failed one kept it pending.
    EXPECT_TRUE(context->save());
    LocalStoreStack reopened;
    EXPECT_EQ(fetchAll(*reopened.managedObjectContext(), {{"trackName", "Waiting"}}).size(), 1);
}

TEST_F(LocalStoreStackTest, TheApplicationDelegateOwnsTheStackThatTheFavoritesStoreUses)
{
    {
        // The block ends the delegate's life before the last checks, which need it gone.
        AppDelegate delegate;
        EXPECT_EQ(delegate.applicationDocumentsDirectory(), folder());
        const auto context = delegate.managedObjectContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(delegate.persistentStoreCoordinator()->filePath(), storePath());
        EXPECT_NE(delegate.managedObjectModel()->entity(QStringLiteral("Favorite")), nullptr);
        ASSERT_NE(ObjectContextProvider::application(), nullptr);
        EXPECT_EQ(ObjectContextProvider::application()->managedObjectContext(), context);

        // The shared favourites store reaches the delegate's context.
        const auto track = Track::UnknownTrack("1", "Through the delegate", "Album", "Artist", 60, false, 1);
        CoreDataController::sharedController().toggleFavoriteTrack(track, ReportEventLocation::Window);
        EXPECT_EQ(fetchAll(*context, {{"trackName", "Through the delegate"}}).size(), 1);
        // The same call adds and removes: the first toggle stored the track, so this one must find
        // that record and delete it, leaving no favourites.
        CoreDataController::sharedController().toggleFavoriteTrack(track, ReportEventLocation::Window);
        EXPECT_TRUE(fetchAll(*context).isEmpty());

        // The discovery refreshes those saves started ask the main thread for the favourites;
        // let them finish while the store stands.
        std::atomic<bool> idle{false};
        // The queue runs its tasks one after another, so this one sets the flag only when those
        // queued before it are done. The flag is atomic because it is set away from the main
        // thread, which must keep handling events meanwhile.
        SerialQueue::named(QLatin1String(SearchController::kFavoriteRelatedAlbumDispatchQueue)).async([&idle] {
            idle = true;
        });
        EXPECT_TRUE(EventWait::until([&idle] { return idle.load(); }));
    }
    EXPECT_EQ(ObjectContextProvider::application(), nullptr) << "no provider outlives its delegate";
    EXPECT_EQ(alerts.count(), 0);
}

} // namespace

namespace {

class StoreKillTest : public LocalStoreStackTest
{
};

TEST_F(StoreKillTest, AKillDuringABurstOfSavesLosesNoFinishedSave)
{
    // The folder comes from the build as a macro. The writer is a separate program because a kill
    // has to end the whole process, and the test must outlive it.
    const QString tool = QStringLiteral(TROVINE_TEST_TOOLS_DIR "/store-writer");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << qPrintable(tool);

    // Grows over the rounds, so each reopening also checks that the names saved in earlier rounds
    // are still there.
    QStringList allSaved;
    // Each round kills the writer after a different number of saves; every round after the
    // first also opens a store that the previous kill may have left mid-save.
    for (const int killAfter : {1, 7, 40}) {
        SCOPED_TRACE(killAfter);
        const QString prefix = QStringLiteral("Round%1").arg(killAfter);
        QProcess writer;
        // Keeps error output apart from standard output, where the number of lines decides when to
        // kill.
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        // The tool is given only a prefix for its names; it has to find the store's place by
        // itself.
        writer.start(tool, {prefix});
        ASSERT_TRUE(writer.waitForStarted(5000));

        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        // Ends when enough lines have arrived, after 20 seconds, or when the writer stops by
        // itself; the assertion after the loop tells the first from the others.
        while (output.count('\n') < killAfter && timer.elapsed() < 20000 && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(1000);
            output += writer.readAllStandardOutput();
        }
        ASSERT_GE(output.count('\n'), killAfter) << writer.readAllStandardError().constData();
        writer.kill(); // SIGKILL: no clean-up of any kind
        ASSERT_TRUE(writer.waitForFinished(5000));
        // Killed while it was still saving, not stopped by a save that did not land.
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAllStandardError().constData();
        // Picks up lines written between the last read and the kill. Those saves were reported
        // too, so they have to be found in the store.
        output += writer.readAllStandardOutput();

        QStringList saved;
        for (const QByteArray &line : output.split('\n')) {
            // "saved " is six characters long, so mid(6) leaves just the name.
            if (line.startsWith("saved "))
                saved.append(QString::fromUtf8(line.mid(6)));
        }
        allSaved += saved;

        LocalStoreStack reopened;
        auto context = reopened.managedObjectContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(alerts.count(), 0);
        QStringList stored;
        for (const auto &favorite : fetchAll(*context))
            stored.append(favorite->trackName().value_or(QString()));
        for (const QString &name : std::as_const(allSaved))
            EXPECT_TRUE(stored.contains(name)) << qPrintable(name) << " was saved but is gone";
        // Only the save in flight at the kill may have landed besides those reported.
        const auto ofThisRound = std::count_if(stored.begin(), stored.end(),
                                               [&](const QString &name) { return name.startsWith(prefix + ' '); });
        EXPECT_GE(ofThisRound, saved.size());
        // The writer can be killed after a save lands but before it is reported, which allows one
        // extra: with 9 names reported, 9 or 10 stored ones pass. The space after the prefix in
        // the count keeps a name starting "Round10" from counting for "Round1".
        EXPECT_LE(ofThisRound, saved.size() + 1);
    }
}

} // namespace
