#include "platform/QtApplicationControl.h"
#include "support/PrivateXServer.h"
#include "support/XTestClient.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(QtApplicationControl, HideTakesEveryVisibleWindowAwayAndTellsNoFocusWithoutOne)
{
    QWindow plain;
    plain.show();
    QWidget widget;
    widget.show();
    QWindow hidden;
    QtApplicationControl control;

    control.hide();

    EXPECT_FALSE(plain.isVisible());
    EXPECT_FALSE(widget.isVisible()) << "a widget window is hidden through its widget";
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_FALSE(control.isActive());

    // Away from X11 the activation has nothing to hand on.
    control.activateIgnoringOtherApps(12345);
    EXPECT_FALSE(plain.isVisible());
}

// The window a Qt application shows on a private X server after activateIgnoringOtherApps,
// and the user time the server keeps for it.
quint32 userTimeOfWindowShownAfterActivation(const PrivateXServer &server, XTestClient &client, quint32 pressTime)
{
    QProcess probe;
    probe.setProcessEnvironment(server.environment());
    probe.start(QStringLiteral(TROVINE_TEST_TOOLS_DIR "/activation-probe"), {QString::number(pressTime)});
    EXPECT_TRUE(probe.waitForStarted(10000));
    const QDeadlineTimer deadline(20000);
    while (!probe.canReadLine() && !deadline.hasExpired() && probe.state() == QProcess::Running)
        probe.waitForReadyRead(int(deadline.remainingTime()));
    const quint32 window = probe.readLine().trimmed().toUInt();
    EXPECT_NE(window, 0u) << probe.readAllStandardError().constData();
    const quint32 userTime = window ? client.cardinalProperty(window, "_NET_WM_USER_TIME") : 0;
    probe.closeWriteChannel();
    EXPECT_TRUE(probe.waitForFinished(10000));
    return userTime;
}

TEST(QtApplicationControl, OnX11TheNextWindowShownCarriesTheKeyPressTime)
{
    PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    XTestClient client(server.displayName());
    ASSERT_TRUE(client.isConnected());

    // A press the server has not reached yet, so that no event Qt sees is newer.
    const quint32 pressTime = client.serverTime() + 600000;
    EXPECT_EQ(userTimeOfWindowShownAfterActivation(server, client, pressTime), pressTime);

    const quint32 unactivated = userTimeOfWindowShownAfterActivation(server, client, 0);
    EXPECT_NE(unactivated, pressTime);
}

} // namespace
