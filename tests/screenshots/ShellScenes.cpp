// The tray item's view and the drop-down panel.

#include "screenshots/Scene.h"

#include "app/PanelPlaceholderView.h"
#include "app/PanelWindow.h"
#include "app/StatusItemView.h"
#include "platform/DesktopColorScheme.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>

namespace {

// A desktop that prefers one scheme, whatever the session says.
class FixedColorScheme : public DesktopColorScheme
{
public:
    explicit FixedColorScheme(bool dark)
        : DesktopColorScheme(QDBusConnection(QString()))
        , m_dark(dark)
    {
    }
    bool isDark() const override { return m_dark; }

private:
    bool m_dark;
};

constexpr int kSlot = 22;
const QColor kLightBar(0xec, 0xec, 0xec);
const QColor kDarkBar(0x2b, 0x2b, 0x2b);

Scene statusItemScene(const QString &name, bool dark, const QString &text)
{
    return {name, QSize(kSlot + 142, kSlot), [dark, text] {
                static FixedColorScheme light(false);
                static FixedColorScheme darkScheme(true);
                UserDefaults::standard().registerDefaults({{QStringLiteral("Artist/Song Menu Bar"), true}});
                const QImage icon = QIcon(QStringLiteral(":/icons/trovine.svg")).pixmap(kSlot * 2, kSlot * 2).toImage();
                auto *view = new StatusItemView(QRect(0, 0, kSlot, kSlot), icon, icon, dark ? &darkScheme : &light);
                // The view replaces what lies under it with its own colour: the bar's here.
                view->setBackgroundColor(dark ? kDarkBar : kLightBar);
                view->setScrollingString(text);
                QCoreApplication::processEvents(); // the queued scroll start sets the text
                view->updateStatusItemFrame();
                return view;
            },
            dark ? kDarkBar : kLightBar};
}

Scene panelScene(const QString &name, bool opensUpward, qreal offset)
{
    return {name, QSize(PanelWindow::kWidth, PanelWindow::kHeight), [opensUpward, offset] {
                auto *panel = new PanelWindow;
                panel->setContentView(new PanelPlaceholderView);
                NotificationCenter::defaultCenter().post(
                    QStringLiteral("Update Triangle Constraint"),
                    {{QStringLiteral("offset"), offset}, {QStringLiteral("opensUpward"), opensUpward},
                     {QStringLiteral("atIcon"), true}});
                return panel;
            },
            QColor(0x5a, 0x6b, 0x7d)};
}

} // namespace

QList<Scene> shellScenes()
{
    const QString shortText = QStringLiteral("Björk - Jóga");
    const QString longText = QStringLiteral("Godspeed You! Black Emperor - Storm (Lift Your Skinny Fists)");
    return {
        statusItemScene(QStringLiteral("status-item-light-short"), false, shortText),
        statusItemScene(QStringLiteral("status-item-light-long"), false, longText),
        statusItemScene(QStringLiteral("status-item-dark-short"), true, shortText),
        statusItemScene(QStringLiteral("status-item-dark-long"), true, longText),
        statusItemScene(QStringLiteral("status-item-icon-only"), false, QString()),
        panelScene(QStringLiteral("panel-top-tray"), false, 0),
        panelScene(QStringLiteral("panel-top-tray-pushed-left"), false, 180),
        panelScene(QStringLiteral("panel-bottom-tray"), true, 40),
    };
}
