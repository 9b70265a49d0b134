#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class ManagedObject;
class ManagedObjectContext;

// The object model of a local store: its entities, each a named set of optional attributes
// of a fixed type, and the record class that stands for the entity's rows in memory.
//
// Entity and attribute names become table and column names of the store file, so they are
// plain identifiers ([A-Za-z_][A-Za-z0-9_]*) chosen in code; addEntity() refuses others.
// Values never become SQL text: the store binds them.
class StoreModel
{
public:
    enum class AttributeType { String, Date };

    struct Attribute {
        QString name;
        AttributeType type = AttributeType::String;

        // The value as the store keeps it: an invalid QVariant for "absent", a QString for a
        // String attribute (a null QString counts as the empty text, since a text was given),
        // a UTC QDateTime for a Date attribute (an invalid date counts as absent).
        QVariant normalized(const QVariant &value) const;
    };

    struct Entity;
    // Makes the record object of an entity (a subclass of ManagedObject). `context` is null
    // for a record outside every context (a detached copy).
    using ObjectFactory = std::function<std::shared_ptr<ManagedObject>(
        const std::shared_ptr<const Entity> &entity,
        const std::shared_ptr<ManagedObjectContext> &context)>;

    struct Entity {
        QString name;
        QList<Attribute> attributes;
        ObjectFactory factory; // empty: plain ManagedObject records

        const Attribute *attribute(const QString &attributeName) const;
    };

    explicit StoreModel(const QString &name = QString());

    QString name() const { return m_name; }
    // False (and the model unchanged) when a name is not a plain identifier or is taken.
    bool addEntity(const Entity &entity);
    std::shared_ptr<const Entity> entity(const QString &entityName) const;
    QList<std::shared_ptr<const Entity>> entities() const { return m_entities; }

    static bool isPlainIdentifier(const QString &name);

private:
    QString m_name;
    QList<std::shared_ptr<const Entity>> m_entities;
};
