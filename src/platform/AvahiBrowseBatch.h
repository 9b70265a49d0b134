#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>

// Turns the item reports of an Avahi service browser into the batches a browser reports.
//
// Avahi reports each service once per interface and protocol it is seen on (ItemNew), its
// going away the same way (ItemRemove), and once "all for now" when the services already on
// the network have been reported. The services seen before "all for now" form the first batch,
// reported then in the order first seen, the last one with more-coming false; an empty first
// batch reports nothing. A service seen after it is a batch of its own. A service is one name:
// seen again on another interface or protocol it is not reported again; once it has left
// every interface and protocol it is forgotten, so coming back reports it anew. Names compare
// exactly.
class AvahiBrowseBatch
{
public:
    struct Report {
        QString name;
        bool moreComing = false;
        friend bool operator==(const Report &, const Report &) = default;
    };

    QList<Report> itemNew(int interface, int protocol, const QString &name);
    QList<Report> allForNow();
    void itemRemove(int interface, int protocol, const QString &name);

private:
    bool m_allForNow = false;
    QStringList m_held; // first-batch names not reported yet, in the order first seen
    QHash<QString, QSet<std::pair<int, int>>> m_seenOn; // name -> (interface, protocol) pairs
};
