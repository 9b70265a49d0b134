// Writes the fuzz target's seed corpus into the folder given: the wire form of each action's
// message (SyntheticLinkMessages, the tests' own), in one piece and a byte at a time, and all
// of them in one stream cut into pieces of several sizes.

#include "model/MessageEncoding.h"
#include "support/LinkFuzzChecks.h"
#include "support/SyntheticLinkMessages.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    auto save = [&](const QString &name, const QByteArray &data) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    };
    QByteArray all;
    int index = 0;
    for (const QVariantMap &message : SyntheticLinkMessages::all()) {
        const QByteArray wire = MessageEncoding::encodeMessage(message);
        const QString name = QStringLiteral("%1-%2").arg(++index, 2, 10, QLatin1Char('0')).arg(
            message.value(QStringLiteral("action")).toString());
        save(name, LinkFuzzChecks::input({}, wire));
        save(name + QStringLiteral("-bytes"), LinkFuzzChecks::input({1}, wire));
        all += wire;
    }
    save(QStringLiteral("all-actions"), LinkFuzzChecks::input({1, 7, 64, 256}, all));
    return 0;
}
