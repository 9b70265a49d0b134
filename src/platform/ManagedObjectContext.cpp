/*
 * Tracks the records of one store and the changes not yet saved, and answers fetches from both
 * together. Records enter through insertNewObject() or objectForRow(); edits, insertions and
 * deletions wait in m_updated, m_inserted and m_deleted until save() hands them to the store as
 * one set. A record's state tells which list it is in, so the two have to change together.
 * m_registered maps row ids to live records without owning them, while the three lists do own
 * theirs, so an unsaved change survives even when no caller holds the record.
 */
#include "platform/ManagedObjectContext.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

namespace {

// Records not yet saved sort after every stored row (they get the next row ids when saved).
constexpr qint64 kUnsavedOrderBase = qint64(1) << 62;

// Absent sorts before present: with only b set the result is 0 - 1 = -1. Values other than two
// dates compare as text, so "10" comes before "9".
int defaultCompare(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    if (a.metaType() == QMetaType::fromType<QDateTime>() && b.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return a.toString().compare(b.toString());
}

bool matches(const ManagedObject &object, const StoreModel::Entity &entity,
             const QList<QPair<QString, QVariant>> &equalTo)
{
    for (const auto &[key, value] : equalTo) {
        const StoreModel::Attribute *attribute = entity.attribute(key);
        if (!attribute)
            return false;
        // Normalised in the same way as setValue() does it, so that both sides have the
        // attribute's type when compared. An invalid wanted value matches only an absent
        // attribute.
        const QVariant wanted = attribute->normalized(value);
        const QVariant actual = object.value(key);
        if (wanted.isValid() != actual.isValid())
            return false;
        if (wanted.isValid() && wanted != actual)
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(std::shared_ptr<LocalStore> store)
{
    return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(std::move(store)));
}

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<LocalStore> store)
    : m_store(std::move(store))
{
}

ManagedObjectContext::~ManagedObjectContext() = default;

std::shared_ptr<const StoreModel::Entity> ManagedObjectContext::entity(const QString &entityName) const
{
    // Without a store no entity is found, so inserts and fetches stop before they use m_store.
    return m_store && m_store->model() ? m_store->model()->entity(entityName) : nullptr;
}

ManagedObjectPtr ManagedObjectContext::makeObject(const std::shared_ptr<const StoreModel::Entity> &entity)
{
    // Works only when a shared_ptr owns the context, which create() ensures.
    const auto self = shared_from_this();
    ManagedObjectPtr object = entity->factory ? entity->factory(entity, self)
                                              : std::make_shared<ManagedObject>(entity, self);
    // Set again here, so the record belongs to this context even if the factory did not pass the
    // context on.
    if (object)
        object->m_context = self;
    return object;
}

ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString &entityName)
{
    const auto description = entity(entityName);
    if (!description)
        return nullptr;
    ManagedObjectPtr object = makeObject(description);
    if (!object)
        return nullptr;
    object->m_state = ManagedObject::State::Inserted;
    object->m_order = kUnsavedOrderBase + m_nextInsertionOrder++;
    // Queued before awakeFromInsert(), so the values set there are part of the pending insertion
    // and need no separate update.
    m_inserted.append(object);
    object->awakeFromInsert();
    return object;
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr &object)
{
    // Detached copies and records of other contexts are ignored, as is a second deletion.
    if (!object || object->m_context.lock().get() != this || object->isDeleted())
        return;
    // The file has no row to delete, so the pending insertion is just dropped. DeletedSaved makes
    // later setValue() calls fail.
    if (object->m_state == ManagedObject::State::Inserted) {
        m_inserted.removeOne(object);
        object->m_state = ManagedObject::State::DeletedSaved;
        return;
    }
    // Taken off the update list, so that save() does not also write an update for a row it
    // deletes.
    m_updated.removeOne(object);
    object->m_state = ManagedObject::State::Deleted;
    m_deleted.append(object);
}

void ManagedObjectContext::objectDidChange(ManagedObject *object)
{
    // Only a clean record moves to Updated, so it is listed once however often it is edited. An
    // inserted record is already pending with its current values, and a deleted one must not come
    // back as an update.
    if (object->m_state != ManagedObject::State::Clean)
        return;
    object->m_state = ManagedObject::State::Updated;
    m_updated.append(object->shared_from_this());
}

ManagedObjectPtr ManagedObjectContext::objectForRow(const std::shared_ptr<const StoreModel::Entity> &entity,
                                                    const LocalStore::Row &row)
{
    auto &registered = m_registered[entity->name];
    // A live record keeps its values in memory and the fetched ones are ignored, so a fetch does
    // not overwrite unsaved edits. An expired entry falls through and is replaced below.
    if (ManagedObjectPtr existing = registered.value(row.id).lock())
        return existing;
    ManagedObjectPtr object = makeObject(entity);
    if (!object)
        return nullptr;
    object->m_values = row.values;
    object->m_storeId = row.id;
    object->m_order = row.id;
    object->m_state = ManagedObject::State::Clean;
    registered.insert(row.id, object);
    return object;
}

std::optional<QList<ManagedObjectPtr>> ManagedObjectContext::executeFetchRequest(const FetchRequest &request,
                                                                                 QString *error)
{
    const auto description = entity(request.entityName);
    if (!description) {
        if (error)
            *error = QStringLiteral("Unknown entity %1.").arg(request.entityName);
        return std::nullopt;
    }
    for (const FetchRequest::SortDescriptor &sort : request.sortDescriptors) {
        if (!description->attribute(sort.key)) {
            if (error)
                *error = QStringLiteral("Unknown sort key %1.%2.").arg(request.entityName, sort.key);
            return std::nullopt;
        }
    }
    const auto rows = m_store->fetch(request.entityName, request.equalTo, error);
    if (!rows)
        return std::nullopt;

    QList<ManagedObjectPtr> result;
    QSet<const ManagedObject *> seen;
    for (const LocalStore::Row &row : *rows) {
        ManagedObjectPtr object = objectForRow(description, row);
        // A row whose deletion is pending is still in the file, so the store keeps returning it
        // until save().
        if (!object || object->isDeleted())
            continue;
        // A changed record is found by its current values, not by the stored ones.
        if (object->isUpdated() && !matches(*object, *description, request.equalTo))
            continue;
        seen.insert(object.get());
        result.append(object);
    }
    // Adds what the store could not find: new records, and edited ones that match only by their
    // current values. Edited records already taken from the rows are skipped through `seen`.
    for (const QList<ManagedObjectPtr> *pending : {&m_inserted, &m_updated}) {
        for (const ManagedObjectPtr &object : *pending) {
            if (object->entityName() == request.entityName && !seen.contains(object.get())
                && matches(*object, *description, request.equalTo)) {
                seen.insert(object.get());
                result.append(object);
            }
        }
    }

    // Descending order negates the comparison, which also puts absent values last. Ties end at
    // m_order, because std::sort does not keep equal elements in place.
    std::sort(result.begin(), result.end(), [&request](const ManagedObjectPtr &a, const ManagedObjectPtr &b) {
        for (const FetchRequest::SortDescriptor &sort : request.sortDescriptors) {
            const QVariant x = a->value(sort.key);
            const QVariant y = b->value(sort.key);
            int order = sort.comparator ? sort.comparator(x, y) : defaultCompare(x, y);
            if (!sort.ascending)
                order = -order;
            if (order != 0)
                return order < 0;
        }
        return a->m_order < b->m_order;
    });
    // The limit is applied after merging and sorting, since a pending record may sort ahead of
    // stored rows. Zero or a negative limit returns everything.
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit)
        result.resize(request.fetchLimit);
    return result;
}

bool ManagedObjectContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

bool ManagedObjectContext::save(QString *error)
{
    if (!hasChanges())
        return true;
    LocalStore::Changes changes;
    for (const ManagedObjectPtr &object : std::as_const(m_deleted))
        changes.deletes.append({object->entityName(), object->m_storeId});
    for (const ManagedObjectPtr &object : std::as_const(m_updated))
        changes.updates.append({object->entityName(), object->m_storeId, object->m_values});
    for (const ManagedObjectPtr &object : std::as_const(m_inserted))
        changes.inserts.append({object->entityName(), object->m_values});

    QList<qint64> ids;
    // States and lists are untouched up to here, so after a failure the same changes are still
    // pending and save() can be called again.
    if (!m_store->save(changes, &ids, error))
        return false;

    // Deleted ids leave m_registered before new ones enter it, because SQLite can reuse an id. If
    // row 7 was the highest and is deleted, a record inserted in the same save may get id 7;
    // removing afterwards would unregister the new record.
    for (const ManagedObjectPtr &object : std::as_const(m_deleted)) {
        m_registered[object->entityName()].remove(object->m_storeId);
        object->m_state = ManagedObject::State::DeletedSaved;
    }
    for (const ManagedObjectPtr &object : std::as_const(m_updated))
        object->m_state = ManagedObject::State::Clean;
    for (int i = 0; i < m_inserted.size(); ++i) {
        const ManagedObjectPtr &object = m_inserted.at(i);
        // changes.inserts was filled from m_inserted in order, so ids and records match by index.
        object->m_storeId = ids.value(i);
        // The provisional order above 2^62 gives way to the row id, so the record now sorts among
        // the stored rows.
        object->m_order = object->m_storeId;
        object->m_state = ManagedObject::State::Clean;
        m_registered[object->entityName()].insert(object->m_storeId, object);
    }
    m_deleted.clear();
    m_updated.clear();
    m_inserted.clear();
    return true;
}
