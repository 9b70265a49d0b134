#include "remote/RemoteActionController.h"

#include "remote/RemoteMessageKeys.h"

#include <QCoreApplication>

RemoteActionController &RemoteActionController::sharedController()
{
    static RemoteActionController *const instance = [] {
        auto *controller = new RemoteActionController;
        if (QCoreApplication *app = QCoreApplication::instance())
            controller->moveToThread(app->thread());
        return controller;
    }();
    return *instance;
}

RemoteActionController::RemoteActionController(QObject *parent)
    : QObject(parent)
{
}

void RemoteActionController::handleRemoteMessage(const QVariantMap &message, QAbstractSocket *connection)
{
    const auto action = message.constFind(QLatin1String(RemoteKeys::kAction));
    if (action == message.cend() || action->typeId() != QMetaType::QString)
        return;
    const auto payload = message.constFind(QLatin1String(RemoteKeys::kPayload));
    if (payload == message.cend() || payload->typeId() != QMetaType::QVariantMap)
        return;
    takeAction(*static_cast<const QString *>(action->constData()),
               *static_cast<const QVariantMap *>(payload->constData()), connection);
}

void RemoteActionController::takeAction(const QString &action, const QVariantMap &payload, QAbstractSocket *connection)
{
    const std::optional<RemoteAction> recognised = RemoteActions::fromRawValue(action);
    if (!recognised)
        return;
    emit actionReceived(*recognised, payload, connection);
}
