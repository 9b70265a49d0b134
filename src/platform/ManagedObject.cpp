/*
 * Holds one record's values and reports each accepted write to its context. setValue() normalises
 * and stores the value, then calls objectDidChange(), which queues a clean record for the next
 * save. Copies from detachedCopy() have no context, so writes to them stay in memory.
 */
#include "platform/ManagedObject.h"

#include "platform/ManagedObjectContext.h"

#include <QStringList>

ManagedObject::ManagedObject(std::shared_ptr<const StoreModel::Entity> entity,
                             const std::shared_ptr<ManagedObjectContext> &context)
    : m_entity(std::move(entity))
    , m_context(context)
{
}

ManagedObject::~ManagedObject() = default;

QString ManagedObject::entityName() const
{
    return m_entity ? m_entity->name : QString();
}

QString ManagedObject::description() const
{
    QStringList parts;
    if (m_entity) {
        for (const StoreModel::Attribute &attribute : m_entity->attributes) {
            const QVariant v = value(attribute.name);
            parts.append(attribute.name + QLatin1String(": ")
                         + (v.isValid() ? v.toString() : QStringLiteral("nil")));
        }
    }
    return entityName() + QLatin1String(" {") + parts.join(QLatin1String(", ")) + QLatin1Char('}');
}

QVariant ManagedObject::value(const QString &key) const
{
    return m_values.value(key);
}

bool ManagedObject::setValue(const QString &key, const QVariant &value)
{
    // A record whose deletion is not saved yet still accepts values, but its context does not
    // queue it as an update.
    if (m_state == State::DeletedSaved || !m_entity)
        return false;
    const StoreModel::Attribute *attribute = m_entity->attribute(key);
    if (!attribute)
        return false;
    // An absent attribute has no entry in m_values, which is why value() gives an invalid QVariant
    // for it.
    const QVariant normalized = attribute->normalized(value);
    if (normalized.isValid())
        m_values.insert(key, normalized);
    else
        m_values.remove(key);
    if (auto context = m_context.lock())
        context->objectDidChange(this);
    return true;
}

ManagedObjectPtr ManagedObject::detachedCopy() const
{
    ManagedObjectPtr copy = m_entity && m_entity->factory
                                ? m_entity->factory(m_entity, nullptr)
                                : std::make_shared<ManagedObject>(m_entity, nullptr);
    if (!copy)
        return nullptr;
    copy->m_values = m_values;
    copy->m_storeId = m_storeId;
    copy->m_order = m_order;
    // A copy of a copy gets the original record here, so m_source is never more than one step
    // long. The pointer is strong and keeps that record alive as long as the copy.
    copy->m_source = registeredObject();
    return copy;
}

ManagedObjectPtr ManagedObject::registeredObject() const
{
    if (m_source)
        return m_source;
    return std::const_pointer_cast<ManagedObject>(weak_from_this().lock());
}
