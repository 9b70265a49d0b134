/*
 * Describes a store's entities and brings attribute values into one stored form. addEntity()
 * checks all names before it appends a shared, constant copy, so later edits to the caller's
 * entity don't reach the model. Lookups are linear scans that return null when nothing matches.
 */
#include "platform/StoreModel.h"

#include <QDateTime>
#include <QRegularExpression>

QVariant StoreModel::Attribute::normalized(const QVariant &value) const
{
    if (!value.isValid())
        return {};
    switch (type) {
    case AttributeType::String: {
        QString text = value.toString();
        // A null text would otherwise look absent, so it becomes empty but not null.
        if (text.isNull())
            text = QLatin1String("");
        return text;
    }
    case AttributeType::Date: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return {};
        return date.toUTC();
    }
    }
    return {};
}

// The result points into `attributes`, so it is valid only while this entity lives and its list is
// unchanged. Matching is case-sensitive.
const StoreModel::Attribute *StoreModel::Entity::attribute(const QString &attributeName) const
{
    for (const Attribute &candidate : attributes) {
        if (candidate.name == attributeName)
            return &candidate;
    }
    return nullptr;
}

StoreModel::StoreModel(const QString &name)
    : m_name(name)
{
}

bool StoreModel::isPlainIdentifier(const QString &name)
{
    static const QRegularExpression kIdentifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return kIdentifier.match(name).hasMatch();
}

bool StoreModel::addEntity(const Entity &entity)
{
    if (!isPlainIdentifier(entity.name) || this->entity(entity.name))
        return false;
    // Names that differ only in case clash: "Title" after "title" is refused, as is "ID".
    QStringList seen;
    for (const Attribute &attribute : entity.attributes) {
        // "id" is the row key of every table.
        if (!isPlainIdentifier(attribute.name) || seen.contains(attribute.name, Qt::CaseInsensitive)
            || attribute.name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            return false;
        seen.append(attribute.name);
    }
    m_entities.append(std::make_shared<const Entity>(entity));
    return true;
}

std::shared_ptr<const StoreModel::Entity> StoreModel::entity(const QString &entityName) const
{
    for (const auto &candidate : m_entities) {
        if (candidate->name == entityName)
            return candidate;
    }
    return nullptr;
}
