#pragma once

#include <QObject>
#include <QRect>
#include <QString>

class QIcon;
class QMenu;

// The application's icon in the desktop's tray (the status item of the menu bar elsewhere).
// Lives on the main thread. The shell owns the item; the menu stays owned by its caller and
// must outlive the item or be cleared with setMenu(nullptr) first.
//
// Tray hosts come and go with the desktop session: isAvailable() says whether one is there
// right now, and availabilityChanged() follows it. Callers set the item up and show it either
// way; where the platform can show it later (a tray that starts after the application), it
// does, the moment the host appears.
class StatusItem : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~StatusItem() override = default;

    virtual bool isAvailable() const = 0;

    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    virtual QString toolTip() const = 0;

    // Text beside the icon (the scrolling artist and song). Tray protocols on Linux have no
    // text beside the icon, so implementations may show it in the tool tip instead.
    virtual void setTitle(const QString &title) = 0;
    virtual QString title() const = 0;

    virtual void setMenu(QMenu *menu) = 0;
    virtual QMenu *menu() const = 0;

    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

    // The icon's place on screen in global coordinates; empty when the host does not say.
    virtual QRect geometry() const = 0;

signals:
    // The user clicked the icon with the primary button (the menu opens on its own).
    void activated();
    // isAvailable() changed; comes after the change, on the main thread.
    void availabilityChanged(bool available);
};
