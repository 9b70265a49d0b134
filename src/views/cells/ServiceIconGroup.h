#pragma once

#include "model/ItemSourceType.h"
#include "model/MusicItemSourceType.h"
#include "views/controls/SearchResultServiceIcon.h"

#include <QImage>
#include <QPointer>

#include <array>
#include <functional>

// The three service icons of a result row, side by side in the order iTunes, Spotify, Rdio,
// with their width and gap values (the rows' layout constants). The icon rule shows the icon
// of service X when the item is of type X and X is available, read afresh for each service:
// a shown icon is visible, kDefaultIconWidth wide, typed for its service and tells the row;
// an icon not shown is hidden with width and gap 0 (it keeps its slot at width 0). Gaps:
//
//   AfterVisible  the song rows of the main window: 4 before a shown Spotify or Rdio icon that
//                 follows a visible icon, else 0; the iTunes icon has no gap of its own
//   BeforeEvery   the panel's rows: 8 before every shown icon, the first included
//
// The rule is idempotent: applying it again with the same inputs changes nothing. The icons
// are children of the row; main thread only.
class ServiceIconGroup
{
public:
    enum class Spacing { AfterVisible, BeforeEvery };
    static constexpr int kServiceCount = 3;

    struct Slot {
        QPointer<SearchResultServiceIcon> icon;
        MusicItemSourceType service;
        qreal width = 0;
        qreal spacing = 0;
    };

    ServiceIconGroup(QWidget *row, Spacing spacing, qreal iconWidth, qreal iconSpacing);

    // The icon rule. `isOfType` says whether the item is of a service; `available` is read once
    // per service.
    template <typename Delegate>
    void apply(ItemSourceType itemTypes, const std::function<ItemSourceType()> &available, Delegate *delegate)
    {
        applyRule(itemTypes, available, [delegate](SearchResultServiceIcon &icon) { icon.setDelegate(delegate); });
    }

    Slot &slot(int index) { return m_slots[index]; }
    const Slot &slot(int index) const { return m_slots[index]; }
    SearchResultServiceIcon *icon(int index) const { return m_slots[index].icon; }
    bool anyVisible() const;
    // Every width and gap added up.
    qreal width() const;
    // Places the icons from `left`, each `height` high, vertically centred in the row.
    void layout(qreal left, int rowHeight, int iconHeight);
    // forceToggleOff() on each icon's play button, in order.
    void forceToggleOff();

    // The logo of an icon for `service` ("SerachResultServiceButton-<service>"), drawn once.
    static QImage logo(MusicItemSourceType service);

private:
    void applyRule(ItemSourceType itemTypes, const std::function<ItemSourceType()> &available,
                   const std::function<void(SearchResultServiceIcon &)> &setDelegate);

    std::array<Slot, kServiceCount> m_slots;
    Spacing m_spacing;
    qreal m_iconWidth;
    qreal m_iconSpacing;
};
