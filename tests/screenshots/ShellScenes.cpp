// The tray item's view and the drop-down panel.

#include "screenshots/Scene.h"

#include "app/PanelViewController.h"
#include "app/PanelWindow.h"
#include "app/StatusItemView.h"
#include "platform/DesktopColorScheme.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ColoredView.h"
#include "views/controls/MouseOverTableView.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStandardItem>
#include <QStandardItemModel>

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

// The panel with result counts of its own in place of a search's, and stand-in rows (the
// result rows draw themselves elsewhere).
class PicturedPanel : public PanelViewController
{
public:
    PicturedPanel(QWidget *parent, std::array<qsizetype, 3> counts)
        : PanelViewController(parent)
        , m_counts(counts)
    {
        setHostDiscovery([] {});
        const QStringList rows[] = {
            {QStringLiteral("Jóga — Björk"), QStringLiteral("Hunter — Björk"), QStringLiteral("Bachelorette — Björk")},
            {QStringLiteral("Homogenic"), QStringLiteral("Post"), QStringLiteral("Vespertine")},
            {QStringLiteral("Björk Radio"), QStringLiteral("Sigur Rós Radio"), QStringLiteral("Icelandic Pop Radio")},
        };
        MouseOverTableView *tables[] = {searchResultTrackTable(), searchResultAlbumTable(), searchResultPandoraTable()};
        for (int index = 0; index < 3; ++index) {
            auto *model = new QStandardItemModel(this);
            for (qsizetype row = 0; row < counts[index]; ++row)
                model->appendRow(new QStandardItem(rows[index][row]));
            tables[index]->setModel(model);
        }
    }

protected:
    std::array<qsizetype, 3> topResultCounts() const override { return m_counts; }

private:
    std::array<qsizetype, 3> m_counts;
};

enum class PanelScheme { Default, AlbumArt };

Scene panelScene(const QString &name, PanelDisplayState state, std::array<qsizetype, 3> counts,
                 PanelScheme scheme = PanelScheme::Default, bool opensUpward = false, qreal offset = 0)
{
    // The height follows the state: the scene is sized from a panel laid out the same way.
    PanelWindow measure;
    auto *measured = new PicturedPanel(&measure, counts);
    measure.setContentView(measured);
    measured->updatePanelDisplayState(state);
    const int height = int(measured->constraints().windowHeight());
    return {name, QSize(PanelWindow::kWidth, height), [=] {
                auto *window = new PanelWindow;
                auto *panel = new PicturedPanel(window, counts);
                window->setContentView(panel);
                NotificationCenter::defaultCenter().post(
                    QStringLiteral("Update Triangle Constraint"),
                    {{QStringLiteral("offset"), offset}, {QStringLiteral("opensUpward"), opensUpward},
                     {QStringLiteral("atIcon"), true}});
                panel->trackLabel()->setText(QStringLiteral("Jóga"));
                panel->artistLabel()->setText(QStringLiteral("Björk"));
                panel->albumLabel()->setText(QStringLiteral("Homogenic"));
                panel->trackPositionButton()->setText(QStringLiteral("1:42"));
                panel->volumeSlider()->setValue(60);
                if (scheme == PanelScheme::AlbumArt) {
                    // The colours an album-art scheme gives: a dark background, light text.
                    panel->controlsBackgroundView()->setBackgroundColor(QColor(0x2d, 0x3e, 0x50));
                    panel->applyControlColor(QColor(0xf4, 0xe3, 0xc1));
                }
                panel->updatePanelDisplayState(state);
                return window;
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
        panelScene(QStringLiteral("panel-none"), PanelDisplayState::None, {0, 0, 0}),
        panelScene(QStringLiteral("panel-loading"), PanelDisplayState::Loading, {0, 0, 0}),
        panelScene(QStringLiteral("panel-no-results"), PanelDisplayState::NoResults, {0, 0, 0}),
        panelScene(QStringLiteral("panel-results"), PanelDisplayState::Results, {3, 3, 3}),
        panelScene(QStringLiteral("panel-results-songs-and-stations"), PanelDisplayState::Results, {3, 0, 2}),
        panelScene(QStringLiteral("panel-results-album-art"), PanelDisplayState::Results, {3, 3, 3}, PanelScheme::AlbumArt),
        panelScene(QStringLiteral("panel-none-album-art"), PanelDisplayState::None, {0, 0, 0}, PanelScheme::AlbumArt),
        panelScene(QStringLiteral("panel-pushed-left"), PanelDisplayState::None, {0, 0, 0}, PanelScheme::Default, false, 180),
        panelScene(QStringLiteral("panel-bottom-tray"), PanelDisplayState::Loading, {0, 0, 0}, PanelScheme::Default, true, 40),
    };
}
