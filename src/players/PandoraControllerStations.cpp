#include "players/PandoraController.h"

#include "model/ItemEngine.h"
#include "model/RemoteAction.h"
#include "platform/NotificationCenter.h"
#include "players/PandoraScripts.h"

#include <algorithm>

// The saved stations: read from the page, sorted, and shared with linked computers (or, on a
// computer that controls another, taken from it).

namespace {

// The letters of a name without their accents: canonical decomposition with the combining
// marks dropped.
QString baseLetters(const QString &name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString base;
    base.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            base += c;
    }
    return base;
}

bool isPlainAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString PandoraController::trimmedStationName(const QString &title)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = title.size();
    while (start < end && isBlank(title.at(start)))
        ++start;
    while (end > start && isBlank(title.at(end - 1)))
        --end;
    return title.mid(start, end - start);
}

bool PandoraController::stationNameLess(const QString &a, const QString &b)
{
    // One key for every name, (letters without accents, the name itself), both compared code
    // point by code point: a plain ASCII name is its own first key, so ASCII names keep byte
    // order, and since every pair is compared the same way there is no cycle between byte
    // order and a collation.
    if (isPlainAscii(a) && isPlainAscii(b))
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    const int byBase = QString::compare(baseLetters(a), baseLetters(b), Qt::CaseSensitive);
    if (byBase != 0)
        return byBase < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void PandoraController::setSavedStations(QList<PandoraItemPtr> stations)
{
    m_savedStations = std::move(stations);
    m_stationSortType.reset();
    m_stationSortDirection.reset();
}

void PandoraController::sortStations(SortType type)
{
    if (type == SortType::Name) {
        bool ascending = true;
        if (m_stationSortType == SortType::Name && m_stationSortDirection == SortDirection::AZ)
            ascending = false;
        m_stationSortDirection = ascending ? SortDirection::AZ : SortDirection::ZA;
        std::stable_sort(m_savedStations.begin(), m_savedStations.end(),
                         [ascending](const PandoraItemPtr &a, const PandoraItemPtr &b) {
                             return ascending ? stationNameLess(a->name(), b->name())
                                              : stationNameLess(b->name(), a->name());
                         });
    }
    m_stationSortType = type;
    NotificationCenter::defaultCenter().post(QLatin1String(kSavedStationsUpdatedNotification));
}

void PandoraController::fetchStations()
{
    const bool remote = ItemEngine::engine().isRemote();
    if (remote || !pandoraReady()) {
        setSavedStations({});
        if (remote)
            ItemEngine::engine().sendMessageToHost(
                RemoteActions::rawValue(RemoteAction::requestBroadcast),
                QVariantMap{{QStringLiteral("Need"), QStringLiteral("Stations")}});
        return;
    }
    const quint64 generation = m_webViewGeneration;
    evaluate(QLatin1String(PandoraScripts::kStationTitles), [this, generation](const QVariant &result) {
        // The view that was read has been replaced (a sign-out): its list is no one's.
        if (generation != m_webViewGeneration)
            return;
        QList<PandoraItemPtr> stations;
        for (const QString &title : PandoraScripts::textsOfList(result).value_or(QStringList()))
            stations.append(std::make_shared<PandoraItem>(title, trimmedStationName(title)));
        setSavedStations(stations);
        NotificationCenter::defaultCenter().post(QLatin1String(kSavedStationsUpdatedNotification));
        if (!m_savedStations.isEmpty())
            broadcastPandoraStations();
    });
}

void PandoraController::broadcastPandoraStations(const std::optional<LinkClient> &client)
{
    broadcastStations(m_savedStations, client);
}

void PandoraController::broadcastStations(const QList<PandoraItemPtr> &stations, const std::optional<LinkClient> &client)
{
    QVariantList dictionaries;
    for (const PandoraItemPtr &station : stations)
        dictionaries.append(station->itemToDictionary());
    ItemEngine::engine().broadcastMessage(RemoteActions::rawValue(RemoteAction::pandoraStationsChanged),
                                          QVariantMap{{QStringLiteral("stations"), dictionaries}}, client);
}

void PandoraController::updateRemoteStations(const QVariantList &stations)
{
    QList<PandoraItemPtr> items;
    for (const QVariant &station : stations) {
        if (station.typeId() != QMetaType::QVariantMap)
            continue;
        if (PandoraItemPtr item = PandoraItem::fromDictionary(station.toMap()))
            items.append(item);
    }
    setSavedStations(items);
    NotificationCenter::defaultCenter().post(QLatin1String(kSavedStationsUpdatedNotification));
}
