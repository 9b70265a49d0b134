/*
 * The set of places kept for a name decides what is news: the first place reports or holds the
 * name, and removing the last one forgets it.
 */
#include "platform/AvahiBrowseBatch.h"

QList<AvahiBrowseBatch::Report> AvahiBrowseBatch::itemNew(int interface, int protocol, const QString &name)
{
    QSet<std::pair<int, int>> &places = m_seenOn[name];
    const bool known = !places.isEmpty();
    places.insert({interface, protocol});
    if (known)
        return {};
    if (!m_allForNow) {
        m_held.append(name);
        return {};
    }
    return {Report{name, false}};
}

QList<AvahiBrowseBatch::Report> AvahiBrowseBatch::allForNow()
{
    if (m_allForNow)
        return {};
    m_allForNow = true;
    QList<Report> reports;
    reports.reserve(m_held.size());
    for (const QString &name : std::as_const(m_held))
        reports.append(Report{name, true});
    // With A, B and C held, A and B carry more-coming true and C false.
    if (!reports.isEmpty())
        reports.last().moreComing = false;
    m_held.clear();
    return reports;
}

void AvahiBrowseBatch::itemRemove(int interface, int protocol, const QString &name)
{
    const auto it = m_seenOn.find(name);
    if (it == m_seenOn.end())
        return;
    it->remove({interface, protocol});
    if (!it->isEmpty())
        return;
    m_seenOn.erase(it);
    // Keeps a service that left before "all for now" out of the first batch.
    m_held.removeOne(name);
}
