#include "support/FakeLollypop.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QUuid>

namespace {

const QString kSearchBusName = QStringLiteral("org.gnome.Lollypop.SearchProvider");
const QString kSearchPath = QStringLiteral("/org/gnome/LollypopSearchProvider");
const QString kSearchInterface = QStringLiteral("org.gnome.Shell.SearchProvider2");
const QString kMprisBusName = QStringLiteral("org.mpris.MediaPlayer2.Lollypop");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

QString text(const QVariant &value)
{
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return text(value.value<QDBusVariant>().variant());
    if (value.userType() == QMetaType::QStringList)
        return QLatin1Char('[') + value.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace

class FakeLollypop::Service : public QDBusVirtualObject
{
public:
    Service(const QString &address, const QList<Album> &collection)
        : m_collection(collection)
        , m_connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-lollypop-") + QUuid::createUuid().toString()))
    {
        qDBusRegisterMetaType<QList<QVariantMap>>();
        m_ready = m_connection.isConnected()
                  && m_connection.registerVirtualObject(kSearchPath, this)
                  && m_connection.registerVirtualObject(kMprisPath, this)
                  && m_connection.registerService(kSearchBusName);
    }

    ~Service() override
    {
        m_connection.unregisterService(kSearchBusName);
        m_connection.unregisterService(kMprisBusName);
        m_connection.unregisterObject(kSearchPath);
        m_connection.unregisterObject(kMprisPath);
        QDBusConnection::disconnectFromBus(m_connection.name());
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QStringList arguments;
        for (const QVariant &argument : message.arguments())
            arguments << text(argument);
        m_calls << message.member() + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')');

        if (message.path() == kSearchPath && message.interface() == kSearchInterface) {
            if (message.member() == QStringLiteral("GetInitialResultSet") && message.signature() == QStringLiteral("as"))
                return connection.send(message.createReply(QVariant(search(message.arguments().first().toStringList()))));
            if (message.member() == QStringLiteral("GetResultMetas") && message.signature() == QStringLiteral("as"))
                return connection.send(metas(message, message.arguments().first().toStringList()));
        }
        if (message.path() == kMprisPath && message.interface() == kPropertiesInterface
            && message.member() == QStringLiteral("Set") && message.signature() == QStringLiteral("ssv")
            && message.arguments().value(0).toString() == kPlayerInterface) {
            const QString name = message.arguments().value(1).toString();
            const QVariant value = message.arguments().value(2).value<QDBusVariant>().variant();
            const bool valid = (name == QStringLiteral("Shuffle") && value.userType() == QMetaType::Bool)
                               || (name == QStringLiteral("LoopStatus") && value.userType() == QMetaType::QString
                                   && QStringList{QStringLiteral("None"), QStringLiteral("Track"), QStringLiteral("Playlist")}
                                          .contains(value.toString()));
            if (valid)
                return connection.send(message.createReply());
            return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                            QStringLiteral("no such value")));
        }
        return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                        QStringLiteral("no such method")));
    }

    QStringList search(const QStringList &terms) const
    {
        const QString wanted = terms.join(QLatin1Char(' '));
        QStringList ids;
        for (const Album &album : m_collection) {
            for (const QString &artist : album.artists) {
                if (artist.contains(wanted, Qt::CaseInsensitive)) {
                    ids << QStringLiteral("a:%1").arg(album.id);
                    break;
                }
            }
        }
        for (const Album &album : m_collection) {
            if (album.title.contains(wanted, Qt::CaseInsensitive))
                ids << QStringLiteral("a:%1").arg(album.id);
        }
        for (const Album &album : m_collection) {
            for (qsizetype i = 0; i < album.tracks.size(); ++i) {
                if (album.tracks[i].contains(wanted, Qt::CaseInsensitive))
                    ids << QStringLiteral("t:%1").arg(album.id * 100 + i);
            }
        }
        return ids;
    }

    QDBusMessage metas(const QDBusMessage &message, const QStringList &ids) const
    {
        QList<QVariantMap> answer;
        for (const QString &id : ids) {
            for (const Album &album : m_collection) {
                if (id != QStringLiteral("a:%1").arg(album.id))
                    continue;
                answer << QVariantMap{{QStringLiteral("id"), id},
                                      {QStringLiteral("name"), album.artists.join(QLatin1Char(' '))},
                                      {QStringLiteral("description"), album.title.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"))},
                                      {QStringLiteral("gicon"), QString()}};
            }
        }
        return message.createReply(QVariant::fromValue(answer));
    }

    QList<Album> m_collection;
    QDBusConnection m_connection;
    QStringList m_calls;
    bool m_ready = false;
};

FakeLollypop::FakeLollypop(const QString &busAddress, const QList<Album> &collection)
    : m_service(std::make_unique<Service>(busAddress, collection))
{
}

FakeLollypop::~FakeLollypop() = default;

bool FakeLollypop::isReady() const
{
    return m_service->m_ready;
}

bool FakeLollypop::run()
{
    return m_service->m_connection.registerService(kMprisBusName);
}

QStringList FakeLollypop::calls() const
{
    return m_service->m_calls;
}
