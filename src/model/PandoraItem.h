#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

class PandoraItem;
using PandoraItemPtr = std::shared_ptr<PandoraItem>;

// Something Pandora can play: one of the user's stations, or an artist or song of the Pandora
// search. Identifier and name only; not a music item. Immutable, so it may be read and
// shared on any thread.
class PandoraItem
{
public:
    PandoraItem(const QString &id, const QString &name);

    QString id() const { return m_id; }
    QString name() const { return m_name; }

    // The station dictionary of the remote link: exactly {"id": id, "name": name}, both texts,
    // both always present (also when empty).
    QVariantMap itemToDictionary() const;

    // A new item with the same identifier and name.
    static PandoraItemPtr copyItem(const PandoraItem &item);

    // Reads a station dictionary received from a peer. Both keys must hold texts; a missing
    // or mistyped one gives nothing.
    static PandoraItemPtr fromDictionary(const QVariantMap &dictionary);

private:
    QString m_id;
    QString m_name;
};
