// A serving stack with a local player and a client stack linked to it, each a process of its
// own (own settings, own session bus), over the real discovery daemon and real sockets: what
// the server's player plays is what the client shows.

#include "LinkStackProcess.h"

#include "support/IsolatedNetworkTest.h"
#include "support/PngBytes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <memory>

namespace {

bool writePicture(const QString &path, const QColor &color)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pngOfSize(QSize(60, 40), color)) > 0;
}

class LinkedSongTest : public IsolatedNetworkTest
{
};

TEST_F(LinkedSongTest, ASongChangeOnTheServerReachesTheClientsTrackStatusTextAndArt)
{
    LinkStackProcess study(QStringLiteral("Study"), true);
    ASSERT_TRUE(study.start()) << study.error().toStdString();
    const QString red = QDir(study.folder()).filePath(QStringLiteral("red.png"));
    const QString blue = QDir(study.folder()).filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(writePicture(red, Qt::red));
    ASSERT_TRUE(writePicture(blue, Qt::blue));
    study.send(QStringLiteral("song First Song|First Album|First Artist|") + red);
    // Allowed at both of this machine's loopback addresses: the client connects over whichever
    // the discovery resolves first, and a peer is remembered by its name and its address.
    study.send(QStringLiteral("approve Attic 127.0.0.1"));
    study.send(QStringLiteral("approve Attic ::1"));
    study.send(QStringLiteral("serve"));
    ASSERT_TRUE(EventWait::until([&] { return study.state().value(QStringLiteral("controlMac")).toBool(); },
                                 LinkStackProcess::kTimeoutMs));

    // The client was allowed before, in the server's settings.
    LinkStackProcess attic(QStringLiteral("Attic"));
    ASSERT_TRUE(attic.start()) << attic.error().toStdString();
    ASSERT_TRUE(EventWait::until(
        [&] { return attic.discover().value(QStringLiteral("hosts")).toArray().contains(QStringLiteral("Study")); },
        LinkStackProcess::kTimeoutMs));
    ASSERT_TRUE(attic.linkTo(QStringLiteral("Study")));
    ASSERT_TRUE(EventWait::until(
        [&] {
            const QJsonObject state = attic.state();
            return state.value(QStringLiteral("connectedToHost")).toBool()
                && state.value(QStringLiteral("track")).toObject().value(QStringLiteral("name")) == QStringLiteral("First Song")
                && state.value(QStringLiteral("artColor")).toString() == QColor(Qt::red).name();
        },
        LinkStackProcess::kTimeoutMs))
        << "the client did not mirror the first song";

    const qsizetype from = attic.reports().size();
    study.send(QStringLiteral("song Second Song|Second Album|Second Artist|") + blue);
    QJsonObject mirrored;
    ASSERT_TRUE(EventWait::until(
        [&] {
            mirrored = attic.state();
            return mirrored.value(QStringLiteral("artColor")).toString() == QColor(Qt::blue).name();
        },
        LinkStackProcess::kTimeoutMs))
        << "the new art did not arrive";
    EXPECT_EQ(mirrored.value(QStringLiteral("track")).toObject(),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("Second Song")},
                           {QStringLiteral("album"), QStringLiteral("Second Album")},
                           {QStringLiteral("artist"), QStringLiteral("Second Artist")}}));
    EXPECT_EQ(mirrored.value(QStringLiteral("art")).toArray(), (QJsonArray{60, 40}));
    EXPECT_TRUE(mirrored.value(QStringLiteral("remote")).toBool());
    EXPECT_TRUE(study.alerts().isEmpty()) << "the allowed client was asked about";
    EXPECT_GE(attic.waitFor(QStringLiteral("status"), [](const QJsonObject &details) {
        return details.value(QStringLiteral("text")).toString() == QLatin1String("Second Artist - Second Song");
    }, from), 0);
}

} // namespace
