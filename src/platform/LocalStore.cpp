#include "platform/LocalStore.h"

#include "platform/Logging.h"

#include <QAtomicInteger>
#include <QtEndian>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrl>

#include <optional>

namespace {

const QLatin1String kDriver("QSQLITE");
// The first 16 bytes of every SQLite database file.
const QByteArray kSQLiteSignature("SQLite format 3\0", 16);
constexpr int kSQLiteHeaderSize = 100;
// Fields of that header (big-endian).
constexpr int kWriteVersionOffset = 18;
constexpr int kReadVersionOffset = 19;
constexpr int kUserVersionOffset = 60;
constexpr int kApplicationIdOffset = 68;

QAtomicInteger<quint64> g_connectionCounter;

QString quoted(const QString &identifier)
{
    // Only plain identifiers reach this (StoreModel refuses others); the quotes keep names
    // that happen to be SQL keywords working.
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

QString columnType(StoreModel::AttributeType type)
{
    switch (type) {
    case StoreModel::AttributeType::String:
        return QStringLiteral("TEXT");
    case StoreModel::AttributeType::Date:
        return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

// The value of an attribute as a bound SQL parameter; an invalid QVariant binds NULL.
QVariant toSql(const StoreModel::Attribute &attribute, const QVariant &value)
{
    const QVariant normalized = attribute.normalized(value);
    if (!normalized.isValid())
        return {};
    switch (attribute.type) {
    case StoreModel::AttributeType::String: {
        const QString text = normalized.toString();
        // An empty text is a text, not NULL.
        return text.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(text);
    }
    case StoreModel::AttributeType::Date:
        return QVariant(normalized.toDateTime().toMSecsSinceEpoch());
    }
    return {};
}

QVariant fromSql(const StoreModel::Attribute &attribute, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (attribute.type) {
    case StoreModel::AttributeType::String:
        return attribute.normalized(value.toString());
    case StoreModel::AttributeType::Date: {
        bool ok = false;
        const qint64 ms = value.toLongLong(&ok);
        if (!ok)
            return {};
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    }
    return {};
}

// Closes and forgets a named Qt SQL connection; no handle to it may be left.
void removeConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// One named Qt SQL connection, removed again when this goes out of scope unless released.
class Connection
{
public:
    Connection(const QString &filePath, const QString &options)
        : m_name(QStringLiteral("trovine.store.%1").arg(++g_connectionCounter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_name);
        db.setDatabaseName(filePath);
        db.setConnectOptions(options);
    }
    ~Connection()
    {
        if (!m_name.isEmpty())
            removeConnection(m_name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }
    QString release() { return std::exchange(m_name, QString()); }

private:
    QString m_name;
};

struct Inspection {
    enum class Kind { Empty, Ours, Unusable } kind = Kind::Unusable;
    QString reason;
    QStringList missingTables;                  // entity names
    QList<QPair<QString, QString>> missingColumns; // entity, attribute
};

// Reads (never writes) what the database holds and whether it is a store of this model.
Inspection inspect(const QSqlDatabase &db, const StoreModel &model)
{
    Inspection result;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next()) {
        result.reason = query.lastError().text();
        return result;
    }
    const qint64 applicationId = query.value(0).toLongLong();
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        result.reason = query.lastError().text();
        return result;
    }
    const qint64 schemaVersion = query.value(0).toLongLong();
    QStringList tables;
    int schemaObjects = 0;
    if (!query.exec(QStringLiteral("SELECT type, name FROM sqlite_master"))) {
        result.reason = query.lastError().text();
        return result;
    }
    while (query.next()) {
        ++schemaObjects;
        if (query.value(0).toString() == QLatin1String("table"))
            tables.append(query.value(1).toString());
    }
    if (query.lastError().isValid()) {
        result.reason = query.lastError().text();
        return result;
    }
    if (applicationId == 0 && schemaObjects == 0) {
        result.kind = Inspection::Kind::Empty;
        return result;
    }
    if (applicationId != LocalStore::kApplicationId) {
        result.reason = QStringLiteral("The file is a database of another program.");
        return result;
    }
    if (schemaVersion > LocalStore::kSchemaVersion) {
        result.reason = QStringLiteral("The file was written by a newer version of the program.");
        return result;
    }
    // The whole file must read back: a damaged page would otherwise only show up later.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
        result.reason = query.lastError().text();
        return result;
    }
    if (query.value(0).toString() != QLatin1String("ok")) {
        result.reason = QStringLiteral("The file is damaged: ") + query.value(0).toString();
        return result;
    }
    for (const auto &entity : model.entities()) {
        if (!tables.contains(entity->name)) {
            result.missingTables.append(entity->name);
            continue;
        }
        QHash<QString, QString> columns;
        if (!query.exec(QStringLiteral("PRAGMA table_info(") + quoted(entity->name) + QLatin1Char(')'))) {
            result.reason = query.lastError().text();
            return result;
        }
        while (query.next())
            columns.insert(query.value(1).toString(), query.value(2).toString().toUpper());
        if (columns.value(QStringLiteral("id")) != QLatin1String("INTEGER")) {
            result.reason = QStringLiteral("The table %1 has no row key.").arg(entity->name);
            return result;
        }
        for (const StoreModel::Attribute &attribute : entity->attributes) {
            if (!columns.contains(attribute.name)) {
                result.missingColumns.append({entity->name, attribute.name});
            } else if (columns.value(attribute.name) != columnType(attribute.type)) {
                result.reason = QStringLiteral("The column %1.%2 holds %3 values.")
                                    .arg(entity->name, attribute.name, columns.value(attribute.name));
                return result;
            }
        }
    }
    result.kind = Inspection::Kind::Ours;
    return result;
}

bool exec(QSqlQuery &query, const QString &statement, QString *error)
{
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// Creates what the model needs and the file lacks, in one transaction.
bool prepareSchema(QSqlDatabase &db, const StoreModel &model, const Inspection &inspection,
                   QString *error)
{
    const bool fresh = inspection.kind == Inspection::Kind::Empty;
    if (!fresh && inspection.missingTables.isEmpty() && inspection.missingColumns.isEmpty())
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    bool ok = true;
    {
        QSqlQuery query(db);
        for (const auto &entity : model.entities()) {
            if (!fresh && !inspection.missingTables.contains(entity->name))
                continue;
            QStringList columns{QStringLiteral("\"id\" INTEGER PRIMARY KEY")};
            for (const StoreModel::Attribute &attribute : entity->attributes)
                columns.append(quoted(attribute.name) + QLatin1Char(' ') + columnType(attribute.type));
            ok = ok && exec(query, QStringLiteral("CREATE TABLE ") + quoted(entity->name) + QLatin1String(" (")
                                       + columns.join(QLatin1String(", ")) + QLatin1Char(')'),
                            error);
        }
        for (const auto &[entityName, attributeName] : inspection.missingColumns) {
            const StoreModel::Attribute *attribute = model.entity(entityName)->attribute(attributeName);
            ok = ok && exec(query, QStringLiteral("ALTER TABLE ") + quoted(entityName) + QLatin1String(" ADD COLUMN ")
                                       + quoted(attributeName) + QLatin1Char(' ') + columnType(attribute->type),
                            error);
        }
        // Constants of this file, not outside input: PRAGMA takes no bound parameters.
        ok = ok && exec(query, QStringLiteral("PRAGMA application_id = %1").arg(LocalStore::kApplicationId), error);
        ok = ok && exec(query, QStringLiteral("PRAGMA user_version = %1").arg(LocalStore::kSchemaVersion), error);
    }
    if (ok && db.commit())
        return true;
    if (ok && error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

// PRAGMA synchronous: FULL plus a sync of the folder after a journal is deleted.
constexpr int kSynchronousExtra = 3;

// The connection's PRAGMA synchronous, or -1 when it cannot be read.
int readSynchronousLevel(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA synchronous")) || !query.next())
        return -1;
    bool ok = false;
    const int level = query.value(0).toInt(&ok);
    return ok ? level : -1;
}

// Whether the existing, non-empty file at `filePath` (absolute) may be opened read-write: only
// a store of ours (our mark in the header) or a database with nothing in it may. Decided from
// the file itself, never through a connection that could write: first its header's bytes, then,
// for an unmarked file, its schema through an immutable read-only connection, which takes no
// lock and neither reads nor rolls back a journal beside the file. Rolling a journal back is
// left to the read-write connection, so a file that is refused here and the journal of an
// unfinished change of another program beside it stay byte for byte as they were.
// The reason for refusing the file, or nothing when it may be opened.
std::optional<QString> refusalBeforeOpening(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray header = file.read(kSQLiteHeaderSize);
    file.close();
    // Only a file with the SQLite signature is ever handed to SQLite.
    if (header.size() < kSQLiteHeaderSize || !header.startsWith(kSQLiteSignature))
        return QStringLiteral("The file is not a store file of this program.");

    const QString ofAnotherProgram = QStringLiteral("The file is a database of another program.");
    const quint32 applicationId = qFromBigEndian<quint32>(header.constData() + kApplicationIdOffset);
    if (applicationId == quint32(LocalStore::kApplicationId)) {
        // Ours, also when a save of ours was interrupted: the header carries the mark both
        // before and after any save. A journal of such a save is rolled back on opening.
        if (qFromBigEndian<qint32>(header.constData() + kUserVersionOffset) > LocalStore::kSchemaVersion)
            return QStringLiteral("The file was written by a newer version of the program.");
        return std::nullopt;
    }
    // Unmarked and in WAL mode (format versions 2), which our stores never use and in which
    // even a read-only connection would put files beside it.
    const bool walMode = header.at(kWriteVersionOffset) == 2 || header.at(kReadVersionOffset) == 2;
    if (applicationId != 0 || walMode)
        return ofAnotherProgram;

    QUrl location = QUrl::fromLocalFile(filePath);
    location.setQuery(QStringLiteral("immutable=1"));
    Connection immutable(location.toString(QUrl::FullyEncoded),
                         QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    QSqlDatabase db = immutable.database();
    if (!db.open())
        return db.lastError().text();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
        return query.lastError().text();
    if (query.value(0).toLongLong() != 0)
        return ofAnotherProgram;
    // An unmarked database with nothing in it becomes a new store. Such a file never comes
    // from us (our first save marks the file in the transaction that fills it), so a journal
    // beside it is taken as another program's: rolling it back could bring that program's
    // tables back into the file.
    if (QFileInfo(filePath + QLatin1String("-journal")).size() > 0)
        return QStringLiteral("The file has an unfinished change of another program beside it.");
    return std::nullopt;
}

} // namespace

LocalStore::LocalStore(const QString &filePath, std::shared_ptr<const StoreModel> model,
                       const QString &connectionName)
    : m_filePath(filePath)
    , m_model(std::move(model))
    , m_connectionName(connectionName)
{
}

LocalStore::~LocalStore()
{
    removeConnection(m_connectionName);
}

std::shared_ptr<LocalStore> LocalStore::open(const QString &filePath,
                                             std::shared_ptr<const StoreModel> model, QString *error)
{
    auto fail = [error](const QString &reason) -> std::shared_ptr<LocalStore> {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!model)
        return fail(QStringLiteral("No object model."));
    if (!QSqlDatabase::isDriverAvailable(kDriver))
        return fail(QStringLiteral("The SQLite driver of Qt SQL is not installed."));

    const QFileInfo info(filePath);
    if (info.exists()) {
        if (!info.isFile())
            return fail(QStringLiteral("%1 is not a regular file.").arg(filePath));
        // An empty file is what a start stopped before its first save leaves: a new store.
        if (info.size() > 0) {
            if (const std::optional<QString> refusal = refusalBeforeOpening(info.absoluteFilePath()))
                return fail(*refusal);
        }
    }

    // Ours or new. Opening it read-write is what rolls back a journal that an interrupted save
    // of ours left; the whole file is inspected after that, before anything of ours is written.
    Connection readWrite(filePath, QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    QSqlDatabase db = readWrite.database();
    if (!db.open())
        return fail(db.lastError().text());
    const Inspection inspection = inspect(db, *model);
    if (inspection.kind == Inspection::Kind::Unusable)
        return fail(inspection.reason);

    QSqlQuery query(db);
    QString reason;
    // Rollback journal: a commit is done when its journal is deleted. EXTRA syncs the folder
    // after that deletion too (FULL does not), so after a power cut the journal of a save that
    // returned cannot come back and undo it at the next open.
    if (!exec(query, QStringLiteral("PRAGMA journal_mode = DELETE"), &reason)
        || !exec(query, QStringLiteral("PRAGMA synchronous = EXTRA"), &reason))
        return fail(reason);
    // A library that does not know EXTRA takes the name as NORMAL without a word.
    if (readSynchronousLevel(db) != kSynchronousExtra)
        return fail(QStringLiteral("The SQLite library cannot sync the folder at each save."));
    query.finish();
    if (!prepareSchema(db, *model, inspection, &reason))
        return fail(reason);

    const QString connectionName = readWrite.release();
    return std::shared_ptr<LocalStore>(new LocalStore(filePath, std::move(model), connectionName));
}

int LocalStore::synchronousLevel() const
{
    return readSynchronousLevel(QSqlDatabase::database(m_connectionName, false));
}

std::optional<QList<LocalStore::Row>> LocalStore::fetch(const QString &entityName,
                                                        const QList<QPair<QString, QVariant>> &equalTo,
                                                        QString *error) const
{
    const auto entity = m_model->entity(entityName);
    if (!entity) {
        if (error)
            *error = QStringLiteral("Unknown entity %1.").arg(entityName);
        return std::nullopt;
    }
    QStringList columns{QStringLiteral("\"id\"")};
    for (const StoreModel::Attribute &attribute : entity->attributes)
        columns.append(quoted(attribute.name));
    QStringList conditions;
    QVariantList bound;
    for (const auto &[key, value] : equalTo) {
        const StoreModel::Attribute *attribute = entity->attribute(key);
        if (!attribute) {
            if (error)
                *error = QStringLiteral("Unknown attribute %1.%2.").arg(entityName, key);
            return std::nullopt;
        }
        // IS compares like = but also matches NULL with NULL.
        conditions.append(quoted(key) + QLatin1String(" IS ?"));
        bound.append(toSql(*attribute, value));
    }
    QString statement = QStringLiteral("SELECT ") + columns.join(QLatin1String(", ")) + QLatin1String(" FROM ")
                        + quoted(entityName);
    if (!conditions.isEmpty())
        statement += QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
    statement += QLatin1String(" ORDER BY \"id\"");

    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        if (error)
            *error = query.lastError().text();
        return std::nullopt;
    }
    for (const QVariant &value : bound)
        query.addBindValue(value);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return std::nullopt;
    }
    QList<Row> rows;
    while (query.next()) {
        Row row;
        row.id = query.value(0).toLongLong();
        for (int i = 0; i < entity->attributes.size(); ++i) {
            const QVariant value = fromSql(entity->attributes.at(i), query.value(i + 1));
            if (value.isValid())
                row.values.insert(entity->attributes.at(i).name, value);
        }
        rows.append(row);
    }
    if (query.lastError().isValid()) {
        if (error)
            *error = query.lastError().text();
        return std::nullopt;
    }
    return rows;
}

bool LocalStore::save(const Changes &changes, QList<qint64> *insertedIds, QString *error)
{
    if (insertedIds)
        insertedIds->clear();
    if (changes.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QString reason;
    QList<qint64> ids;
    auto run = [&](const QString &statement, const QVariantList &values, qint64 *insertedId) {
        QSqlQuery query(db);
        if (!query.prepare(statement)) {
            reason = query.lastError().text();
            return false;
        }
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            reason = query.lastError().text();
            return false;
        }
        if (insertedId)
            *insertedId = query.lastInsertId().toLongLong();
        return true;
    };
    auto entityOf = [&](const QString &name) {
        auto entity = m_model->entity(name);
        if (!entity)
            reason = QStringLiteral("Unknown entity %1.").arg(name);
        return entity;
    };

    bool ok = true;
    for (const Delete &change : changes.deletes) {
        const auto entity = entityOf(change.entityName);
        ok = entity && run(QStringLiteral("DELETE FROM ") + quoted(entity->name) + QLatin1String(" WHERE \"id\" = ?"),
                           {change.id}, nullptr);
        if (!ok)
            break;
    }
    for (int i = 0; ok && i < changes.updates.size(); ++i) {
        const Update &change = changes.updates.at(i);
        const auto entity = entityOf(change.entityName);
        if (!(ok = bool(entity)))
            break;
        QStringList assignments;
        QVariantList values;
        for (const StoreModel::Attribute &attribute : entity->attributes) {
            assignments.append(quoted(attribute.name) + QLatin1String(" = ?"));
            values.append(toSql(attribute, change.values.value(attribute.name)));
        }
        values.append(change.id);
        ok = run(QStringLiteral("UPDATE ") + quoted(entity->name) + QLatin1String(" SET ")
                     + assignments.join(QLatin1String(", ")) + QLatin1String(" WHERE \"id\" = ?"),
                 values, nullptr);
    }
    for (int i = 0; ok && i < changes.inserts.size(); ++i) {
        const Insert &change = changes.inserts.at(i);
        const auto entity = entityOf(change.entityName);
        if (!(ok = bool(entity)))
            break;
        QStringList columns;
        QStringList placeholders;
        QVariantList values;
        for (const StoreModel::Attribute &attribute : entity->attributes) {
            columns.append(quoted(attribute.name));
            placeholders.append(QStringLiteral("?"));
            values.append(toSql(attribute, change.values.value(attribute.name)));
        }
        qint64 id = 0;
        ok = run(QStringLiteral("INSERT INTO ") + quoted(entity->name) + QLatin1String(" (")
                     + columns.join(QLatin1String(", ")) + QLatin1String(") VALUES (")
                     + placeholders.join(QLatin1String(", ")) + QLatin1Char(')'),
                 values, &id);
        ids.append(id);
    }
    if (ok && !db.commit()) {
        reason = db.lastError().text();
        ok = false;
    }
    if (!ok) {
        db.rollback();
        if (error)
            *error = reason;
        return false;
    }
    if (insertedIds)
        *insertedIds = ids;
    return true;
}
