#pragma once

#include "platform/StatusItem.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>

// A status item that only remembers what the shell asked of it. The test says whether a tray
// host is there, where the icon sits (none by default, as many hosts give none) and clicks
// it with activate().
class FakeStatusItem : public StatusItem
{
public:
    explicit FakeStatusItem(bool available = true)
        : m_available(available)
    {
    }
    bool isAvailable() const override { return m_available; }
    void setIcon(const QIcon &icon) override { m_icon = icon; }
    void setToolTip(const QString &toolTip) override { m_toolTip = toolTip; }
    QString toolTip() const override { return m_toolTip; }
    void setTitle(const QString &title) override { m_title = title; }
    QString title() const override { return m_title; }
    void setMenu(QMenu *menu) override { m_menu = menu; }
    QMenu *menu() const override { return m_menu; }
    void setVisible(bool visible) override { m_visible = visible; }
    bool isVisible() const override { return m_visible; }
    QRect geometry() const override { return m_geometry; }

    void activate() { emit activated(); }
    // A tray host comes or goes, as the real item reports it.
    void setAvailable(bool available)
    {
        if (available == m_available)
            return;
        m_available = available;
        emit availabilityChanged(available);
    }

    bool m_available;
    QIcon m_icon;
    QString m_toolTip;
    QString m_title;
    QPointer<QMenu> m_menu;
    bool m_visible = false;
    QRect m_geometry;
};
