#pragma once

// The calls the fake MPRIS player (tool_fake_mpris_player.cpp) was made, one line each,
// "<Interface>.<Member>(<args>)" with the MPRIS interface prefix dropped ("Player.PlayPause()",
// "Properties.Set(Player, Volume, 0.5)"), and only those of the test that started it.

#include "platform/Mpris.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <unistd.h>

class CallLog
{
public:
    // Only the test that started this player, and the programs it started in turn, are
    // recorded: the tests of one run share one session bus, and a program of another test
    // looking over every player there (which of them plays, which opens local files) would
    // otherwise add calls that this test never made.
    bool fromThisTest(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString sender = message.service();
        const auto known = m_senderOfThisTest.constFind(sender);
        if (known != m_senderOfThisTest.constEnd())
            return *known;
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("GetConnectionUnixProcessID"));
        ask.setArguments({sender});
        const QDBusMessage answer = connection.call(ask, QDBus::Block, 5000);
        // A sender whose process cannot be told counts, as every sender did before.
        bool ours = true;
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            ours = descendsFrom(pid_t(answer.arguments().constFirst().toUInt()), getppid());
        m_senderOfThisTest.insert(sender, ours);
        return ours;
    }

    // Adds the line of `message` when it comes from this test.
    void record(const QDBusMessage &message, const QDBusConnection &connection)
    {
        if (!fromThisTest(message, connection))
            return;
        QStringList parts;
        for (const QVariant &arg : message.arguments()) {
            const QString text = describe(arg);
            parts << (message.interface() == Mpris::kPropertiesInterface ? shortInterface(text) : text);
        }
        m_lines << shortInterface(message.interface()) + QLatin1Char('.') + message.member() + QLatin1Char('(')
                       + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static QString shortInterface(const QString &interface)
    {
        if (interface == Mpris::kRootInterface)
            return QStringLiteral("Root");
        if (interface.startsWith(Mpris::kServicePrefix))
            return interface.mid(Mpris::kServicePrefix.size());
        if (interface == Mpris::kPropertiesInterface)
            return QStringLiteral("Properties");
        return interface;
    }

    static QString describe(const QVariant &value)
    {
        const QVariant plain = Mpris::demarshal(value);
        if (plain.metaType() == QMetaType::fromType<QDBusObjectPath>())
            return plain.value<QDBusObjectPath>().path();
        if (plain.metaType().id() == QMetaType::Bool)
            return plain.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (plain.metaType().id() == QMetaType::Double)
            return QString::number(plain.toDouble());
        if (plain.metaType() == QMetaType::fromType<QStringList>())
            return QLatin1Char('[') + plain.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
        if (plain.metaType() == QMetaType::fromType<QVariantList>()) {
            QStringList parts;
            for (const QVariant &item : plain.toList())
                parts << describe(item);
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        return plain.toString();
    }

    static bool descendsFrom(pid_t pid, pid_t ancestor)
    {
        for (int depth = 0; pid > 1 && depth < 64; ++depth) {
            if (pid == ancestor)
                return true;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            // "pid (name) state ppid ...": the name may hold spaces and brackets, so read
            // after the last ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 2)
                return false;
            pid = pid_t(fields.at(1).toInt());
        }
        return false;
    }

    QStringList m_lines;
    QHash<QString, bool> m_senderOfThisTest;
};
