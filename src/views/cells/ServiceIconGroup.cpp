/*
 * Decides which service icons a row shows and how much room each takes. The constructor creates
 * the icons hidden, and applyRule() then sets visibility, width and gap per slot. width() and
 * layout() read those stored values, so a row applies the rule first, subtracts width() from its
 * right edge to find the left start, and then calls layout(). The rule itself moves nothing.
 */
#include "views/cells/ServiceIconGroup.h"

#include "views/controls/BundleImage.h"
#include "views/controls/HoverButton.h"

#include <QWidget>

ServiceIconGroup::ServiceIconGroup(QWidget *row, Spacing spacing, qreal iconWidth, qreal iconSpacing)
    : m_spacing(spacing)
    , m_iconWidth(iconWidth)
    , m_iconSpacing(iconSpacing)
{
    const MusicItemSourceType services[kServiceCount] = {MusicItemSourceType::iTunes, MusicItemSourceType::Spotify,
                                                         MusicItemSourceType::Rdio};
    for (int i = 0; i < kServiceCount; ++i) {
        auto *icon = new SearchResultServiceIcon(row);
        icon->setImage(logo(services[i]));
        icon->setServiceType(services[i]);
        // An explicit hide keeps the icon hidden when the row is shown, until the rule shows it.
        icon->hide();
        m_slots[i] = {icon, services[i], 0, 0};
    }
}

void ServiceIconGroup::applyRule(ItemSourceType itemTypes, const std::function<ItemSourceType()> &available,
                                 const std::function<void(SearchResultServiceIcon &)> &setDelegate)
{
    bool visibleBefore = false;
    for (Slot &slot : m_slots) {
        const ItemSourceType service = MusicItemSource::toSourceSet(slot.service);
        // available() is called only for services the item has, as the left test comes first.
        const bool shown = itemTypes.contains(service) && available().contains(service);
        if (!slot.icon)
            continue;
        if (shown) {
            slot.icon->setVisible(true);
            slot.width = m_iconWidth;
            // For iTunes and Rdio shown, AfterVisible with a gap of 4 gives 32 + 4 + 32 = 68,
            // while BeforeEvery with 8 gives 40 + 40 = 80. Spotify alone under AfterVisible gets
            // no gap, since nothing visible stands before it.
            if (m_spacing == Spacing::BeforeEvery)
                slot.spacing = m_iconSpacing;
            else
                slot.spacing = slot.service != MusicItemSourceType::iTunes && visibleBefore ? m_iconSpacing : 0;
            slot.icon->setServiceType(slot.service);
            setDelegate(*slot.icon);
            visibleBefore = true;
        } else {
            slot.icon->setVisible(false);
            // Zero width and gap make a hidden slot collapse, so the icons after it move left.
            slot.width = 0;
            slot.spacing = 0;
        }
    }
}

bool ServiceIconGroup::anyVisible() const
{
    for (const Slot &slot : m_slots) {
        // isHidden() tells the icon's own state; isVisible() would be false for each icon while
        // the row itself is not on screen.
        if (slot.icon && !slot.icon->isHidden())
            return true;
    }
    return false;
}

qreal ServiceIconGroup::width() const
{
    qreal total = 0;
    for (const Slot &slot : m_slots)
        total += slot.width + slot.spacing;
    return total;
}

void ServiceIconGroup::layout(qreal left, int rowHeight, int iconHeight)
{
    // From left 200, with iTunes and Rdio shown and gaps of 8, iTunes lands at 208 and Rdio at
    // 248, ending at 280. The position is summed as a real number and truncated only when an icon
    // is placed.
    qreal x = left;
    for (Slot &slot : m_slots) {
        x += slot.spacing;
        if (slot.icon)
            slot.icon->setGeometry(int(x), (rowHeight - iconHeight) / 2, int(slot.width), iconHeight);
        x += slot.width;
    }
}

void ServiceIconGroup::forceToggleOff()
{
    for (Slot &slot : m_slots) {
        if (slot.icon)
            slot.icon->playButton()->forceToggleOff();
    }
}

QImage ServiceIconGroup::logo(MusicItemSourceType service)
{
    // The images load at the first call and are kept for the life of the program. The order of the
    // names must match the indexes in the switch below.
    static const std::array<QImage, kServiceCount> logos = [] {
        std::array<QImage, kServiceCount> images;
        const char *names[kServiceCount] = {"iTunes", "Spotify", "Rdio"};
        for (int i = 0; i < kServiceCount; ++i)
            images[i] = BundleImage::load(QStringLiteral("SerachResultServiceButton-%1").arg(QLatin1String(names[i])),
                                          QSize(32, 32));
        return images;
    }();
    switch (service) {
    case MusicItemSourceType::iTunes:
        return logos[0];
    case MusicItemSourceType::Spotify:
        return logos[1];
    case MusicItemSourceType::Rdio:
        return logos[2];
    // A service without an icon here gets a null image.
    default:
        return QImage();
    }
}
