#pragma once

#include "platform/FetchRequest.h"
#include "platform/LocalStore.h"
#include "platform/ManagedObject.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

// The one place through which records of a local store are read and written: it hands out
// record objects (one per stored row), keeps the records inserted, changed and deleted since
// the last save, and writes all of them in one transaction at save().
//
// Fetches see the pending changes: a record inserted or changed but not yet saved is found
// by its current values, a record deleted but not yet saved is not found.
//
// Belongs to the thread that made it (the main thread); it has no lock.
class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext>
{
public:
    // A context over `store` (the store coordinator).
    static std::shared_ptr<ManagedObjectContext> create(std::shared_ptr<LocalStore> store);
    ~ManagedObjectContext();

    ManagedObjectContext(const ManagedObjectContext &) = delete;
    ManagedObjectContext &operator=(const ManagedObjectContext &) = delete;

    std::shared_ptr<LocalStore> persistentStoreCoordinator() const { return m_store; }
    // The entity of the store's model, or null when the model has none of that name.
    std::shared_ptr<const StoreModel::Entity> entity(const QString &entityName) const;

    // A new record of the entity, inserted into the context (not yet saved), after its
    // awakeFromInsert() ran. Null for an unknown entity.
    ManagedObjectPtr insertNewObject(const QString &entityName);
    // Marks the record deleted; its row goes at the next save. A record inserted and not yet
    // saved is simply dropped. Records of other contexts are ignored.
    void deleteObject(const ManagedObjectPtr &object);

    // The records the request asks for; nothing on an error, with the reason in `error`.
    std::optional<QList<ManagedObjectPtr>> executeFetchRequest(const FetchRequest &request,
                                                               QString *error = nullptr);

    bool hasChanges() const;
    // Writes every pending change. On failure the changes stay pending (and go out with the
    // next successful save) and `error` says why.
    bool save(QString *error = nullptr);

private:
    friend class ManagedObject;
    explicit ManagedObjectContext(std::shared_ptr<LocalStore> store);

    void objectDidChange(ManagedObject *object);
    ManagedObjectPtr objectForRow(const std::shared_ptr<const StoreModel::Entity> &entity,
                                  const LocalStore::Row &row);
    ManagedObjectPtr makeObject(const std::shared_ptr<const StoreModel::Entity> &entity);

    std::shared_ptr<LocalStore> m_store;
    // Stored rows with a live record: entity name -> row id -> record.
    QHash<QString, QHash<qint64, std::weak_ptr<ManagedObject>>> m_registered;
    // Pending changes, in the order they were made; held strongly until saved.
    QList<ManagedObjectPtr> m_inserted;
    QList<ManagedObjectPtr> m_updated;
    QList<ManagedObjectPtr> m_deleted;
    qint64 m_nextInsertionOrder = 0;
};
