#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

// What a ManagedObjectContext fetch asks for: the records of one entity whose attributes
// equal given values, in the order of the sort descriptors, at most `fetchLimit` of them.
struct FetchRequest {
    // Orders two values of one attribute: negative, zero or positive. Either value may be
    // invalid (the attribute is absent). Without a comparator, absent values come first,
    // texts compare by code units and dates by time.
    using Comparator = std::function<int(const QVariant &a, const QVariant &b)>;

    struct SortDescriptor {
        QString key;
        bool ascending = true;
        Comparator comparator;
    };

    QString entityName;
    // Every pair must hold: the attribute equals the value exactly (texts character for
    // character, case and spacing counting). An invalid value matches an absent attribute.
    QList<QPair<QString, QVariant>> equalTo;
    // Applied in turn; records equal under all of them keep the order in which they were
    // inserted into the store.
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0;      // 0: no limit
    // Kept for callers that name a batch size; records are read whole, so it changes nothing.
    int fetchBatchSize = 0;
};
