/*
 * Turns an item into a two-key dictionary and back; what itemToDictionary writes, fromDictionary
 * reads into an equal item.
 */
#include "model/PandoraItem.h"

#include "model/PeerDictionary.h"

PandoraItem::PandoraItem(const QString &id, const QString &name)
    : m_id(id)
    , m_name(name)
{
}

QVariantMap PandoraItem::itemToDictionary() const
{
    return {{QStringLiteral("id"), m_id}, {QStringLiteral("name"), m_name}};
}

PandoraItemPtr PandoraItem::copyItem(const PandoraItem &item)
{
    return std::make_shared<PandoraItem>(item.m_id, item.m_name);
}

PandoraItemPtr PandoraItem::fromDictionary(const QVariantMap &dictionary)
{
    const auto id = PeerDictionary::text(dictionary, QStringLiteral("id"));
    const auto name = PeerDictionary::text(dictionary, QStringLiteral("name"));
    // Tests presence, not content: an empty text is accepted, so an item with an empty name
    // survives the round trip.
    if (!id || !name)
        return nullptr;
    return std::make_shared<PandoraItem>(*id, *name);
}
