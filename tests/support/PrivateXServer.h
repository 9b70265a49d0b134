#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

// An X server of the test's own: Xvfb on a display number it picks itself among the free
// ones, reachable only through its local socket (-nolisten tcp), never reset when its last
// client leaves. Tests of key grabs run on one, so that they never touch the desktop's
// display and test programs running side by side never meet. Stops when the object goes.
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // False when Xvfb could not be started; `error()` says why.
    bool isRunning() const;
    QString error() const { return m_error; }
    // ":<number>".
    QByteArray displayName() const { return m_displayName; }

    // The system environment with DISPLAY aimed at this server and no Wayland session, for
    // child processes.
    QProcessEnvironment environment() const;

private:
    std::unique_ptr<QProcess> m_server;
    QByteArray m_displayName;
    QString m_error;
};
