#include "platform/DesktopColorScheme.h"

#include "platform/Logging.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPalette>

namespace {

constexpr int kPortalTimeoutMs = 2000;

// Read() answers the value wrapped in one variant more than the signal carries it; ReadOne()
// (newer portals) does not. Unwrap all layers.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::VariantType)
            value = qdbus_cast<QDBusVariant>(argument).variant();
    }
    return value;
}

} // namespace

DesktopColorScheme &DesktopColorScheme::shared()
{
    static DesktopColorScheme *const instance = new DesktopColorScheme(QDBusConnection::sessionBus());
    return *instance;
}

DesktopColorScheme::DesktopColorScheme(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    const QString service = QLatin1String(kPortalService);
    const QString path = QLatin1String(kPortalPath);
    const QString interface = QLatin1String(kSettingsInterface);
    // The bus looks the slot's argument types up by name, and Qt registers QDBusVariant's
    // name only on its first use: without this the connection silently fails in a fresh
    // process and live changes never arrive.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QString, QString, QDBusVariant))))
        qCWarning(lcPlatform) << "Cannot follow the desktop's colour scheme:" << m_bus.lastError().message();
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    read << QLatin1String(kAppearanceNamespace) << QLatin1String(kColorSchemeKey);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return; // no portal, or one without the setting: the palette decides
        takeValue(reply.arguments().constFirst());
    });
}

bool DesktopColorScheme::isDark() const
{
    if (m_portalValue >= 0)
        return uint(m_portalValue) == kPreferDark;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

void DesktopColorScheme::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace == QLatin1String(kAppearanceNamespace) && key == QLatin1String(kColorSchemeKey))
        takeValue(value.variant());
}

void DesktopColorScheme::takeValue(const QVariant &value)
{
    const QVariant scheme = unwrapped(value);
    bool ok = false;
    const uint number = scheme.toUInt(&ok);
    if (!ok) {
        qCInfo(lcPlatform) << "The desktop's colour scheme has a value of an unknown form:" << scheme;
        return;
    }
    m_portalValue = int(number);
    emit changed();
}
