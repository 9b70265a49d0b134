#pragma once

#include "platform/StoreModel.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class ManagedObjectContext;

using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

// One record of a local store in memory: an entity and the values of its attributes.
//
// A record belongs to the context that fetched or inserted it and is always held by
// std::shared_ptr. Within one context each stored row has exactly one record object, so two
// fetches that find the same row give the same object. Writes through setValue() are kept in
// the context and reach the store file at its next successful save().
//
// A record can also stand outside every context: a detached copy (detachedCopy()) carries
// the values of the moment it was taken and remembers the record it came from, so a caller
// that gets the copy can still reach the stored record through registeredObject().
//
// Main thread only, like its context.
class ManagedObject : public std::enable_shared_from_this<ManagedObject>
{
public:
    // Made by the context (through the entity's factory); `context` null for a detached copy.
    ManagedObject(std::shared_ptr<const StoreModel::Entity> entity,
                  const std::shared_ptr<ManagedObjectContext> &context);
    virtual ~ManagedObject();

    ManagedObject(const ManagedObject &) = delete;
    ManagedObject &operator=(const ManagedObject &) = delete;

    // Called once, right after the record was inserted into its context.
    virtual void awakeFromInsert() {}
    // A text for logs.
    virtual QString description() const;

    std::shared_ptr<const StoreModel::Entity> entity() const { return m_entity; }
    QString entityName() const;
    // Null for a detached copy, and once the context is gone.
    std::shared_ptr<ManagedObjectContext> managedObjectContext() const { return m_context.lock(); }

    // The attribute's value, invalid when absent (or when the entity has no such attribute).
    QVariant value(const QString &key) const;
    // Stores the value (normalised to the attribute's type, an invalid QVariant for absent)
    // and marks the record changed in its context. False for an unknown attribute and for a
    // record whose deletion was saved.
    bool setValue(const QString &key, const QVariant &value);

    bool isInserted() const { return m_state == State::Inserted; }
    bool isUpdated() const { return m_state == State::Updated; }
    bool isDeleted() const { return m_state == State::Deleted || m_state == State::DeletedSaved; }
    // The row id in the store file, 0 while the record is not saved.
    qint64 storeId() const { return m_storeId; }

    // A new record of the same class and entity, outside every context, with the current
    // values. Changing the copy changes neither this record nor the store.
    ManagedObjectPtr detachedCopy() const;
    // The record of the context behind a detached copy (this record itself when it belongs
    // to a context).
    ManagedObjectPtr registeredObject() const;

private:
    friend class ManagedObjectContext;

    enum class State { Detached, Clean, Inserted, Updated, Deleted, DeletedSaved };

    std::shared_ptr<const StoreModel::Entity> m_entity;
    std::weak_ptr<ManagedObjectContext> m_context;
    QVariantMap m_values;
    State m_state = State::Detached;
    qint64 m_storeId = 0;
    // Position in insertion order; the last tie-break of every sort.
    qint64 m_order = 0;
    ManagedObjectPtr m_source; // a detached copy's record
};
