#pragma once

#include "platform/StoreModel.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// The store file under an object model: one SQLite database with one table per entity
// (a column per attribute plus the row key "id"), opened through Qt SQL.
//
// File layout:
//   - PRAGMA application_id = kApplicationId marks the file as ours, user_version holds
//     kSchemaVersion;
//   - table <Entity>: id INTEGER PRIMARY KEY, then one column per attribute: TEXT for
//     String, INTEGER (milliseconds since 1970-01-01 UTC) for Date; NULL is absent.
//
// Safety of the user's data:
//   - A file that is not ours is never written, nor is the journal beside it. Whether a file
//     is ours is decided before any connection that could write is opened: its first bytes
//     must carry the SQLite signature and our mark (application id and a schema version we
//     know), or it must be a database with nothing in it, read through an immutable read-only
//     connection (no lock, the journal left alone). Anything else fails open() and leaves the
//     file and its journal byte for byte as they were. Only then is the file opened
//     read-write, which rolls back a journal that an interrupted save of ours left, and the
//     whole file is checked (schema, quick_check) before anything of ours is written.
//   - Every save() is one transaction in SQLite's rollback journal with synchronous=EXTRA:
//     when save() returns true the changes are on the disk and the deletion of the journal
//     that commits them is too (the folder is synced), so a power cut cannot bring that
//     journal back; a process killed (or a machine stopped) during a save leaves the file as
//     it was before that save, and its journal is rolled back the next time the file is
//     opened.
//   - Statements are built from the model's names only; every value is a bound parameter.
//
// One connection, used on the thread that opened the store (the main thread).
class LocalStore
{
public:
    static constexpr qint32 kApplicationId = 0x54524F56; // "TROV"
    static constexpr qint32 kSchemaVersion = 1;

    struct Row {
        qint64 id = 0;
        QVariantMap values; // attribute name -> normalised value; absent attributes left out
    };
    struct Insert {
        QString entityName;
        QVariantMap values;
    };
    struct Update {
        QString entityName;
        qint64 id = 0;
        QVariantMap values; // the record's full set of values: absent attributes become NULL
    };
    struct Delete {
        QString entityName;
        qint64 id = 0;
    };
    struct Changes {
        QList<Insert> inserts;
        QList<Update> updates;
        QList<Delete> deletes;
        bool isEmpty() const { return inserts.isEmpty() && updates.isEmpty() && deletes.isEmpty(); }
    };

    // Opens the store file at `filePath`, creating it (not its folder) when it is missing.
    // Null with a reason in `error` when the file cannot be used.
    static std::shared_ptr<LocalStore> open(const QString &filePath,
                                            std::shared_ptr<const StoreModel> model,
                                            QString *error);
    ~LocalStore();

    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    std::shared_ptr<const StoreModel> model() const { return m_model; }
    QString filePath() const { return m_filePath; }
    // PRAGMA synchronous of the store's connection (3 = EXTRA), or -1 when it cannot be read.
    int synchronousLevel() const;

    // Rows of `entityName` whose attributes equal the given values (an invalid value matches
    // NULL), in row-id order. Nothing on an error, with the reason in `error`.
    std::optional<QList<Row>> fetch(const QString &entityName,
                                     const QList<QPair<QString, QVariant>> &equalTo,
                                     QString *error) const;

    // Writes the deletions, then the updates, then the insertions in one transaction.
    // On success `insertedIds` holds the new row ids in the order of `changes.inserts`.
    // On failure nothing of it is kept and `error` says why.
    bool save(const Changes &changes, QList<qint64> *insertedIds, QString *error);

private:
    LocalStore(const QString &filePath, std::shared_ptr<const StoreModel> model,
               const QString &connectionName);

    QString m_filePath;
    std::shared_ptr<const StoreModel> m_model;
    QString m_connectionName;
};
