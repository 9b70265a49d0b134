#include "platform/Alerts.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

std::atomic<AlertPresenter *> installedPresenter{nullptr};

void logAlert(const Alert &alert)
{
    qCInfo(lcPlatform).noquote() << "Alert:" << alert.title << "-" << alert.message;
}

int presentHere(const Alert &alert)
{
    if (AlertPresenter *presenter = installedPresenter.load())
        return presenter->present(alert);
    logAlert(alert);
    return 0;
}

} // namespace

namespace Alerts {

int show(const Alert &alert)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return presentHere(alert);
    // A presenter draws widgets, which only the main thread may do: a caller on a worker
    // waits for the answer there. (It must not hold up the main thread meanwhile.)
    // At the application's end nobody answers: -1.
    int answer = -1;
    MainThread::sync([&] { answer = presentHere(alert); });
    return answer;
}

int show(const QString &title, const QString &message)
{
    Alert alert;
    alert.title = title;
    alert.message = message;
    return show(alert);
}

void showAsync(const Alert &alert, QObject *context, std::function<void(int)> answered)
{
    QPointer<QObject> guard(context);
    // Each answer goes to a later turn, so a presenter that answers at once still never runs
    // the completion inside the caller's operation; only the first answer counts.
    auto once = std::make_shared<bool>(false);
    auto deliver = [guard, once, answered = std::move(answered)](int answer) {
        if (std::exchange(*once, true))
            return;
        MainThread::post([guard, answered, answer] {
            if (guard && answered)
                answered(answer);
        });
    };
    if (AlertPresenter *presenter = installedPresenter.load()) {
        presenter->presentAsync(alert, context, std::move(deliver));
        return;
    }
    logAlert(alert);
    deliver(0);
}

void setPresenter(AlertPresenter *presenter)
{
    installedPresenter.store(presenter);
}

AlertPresenter *presenter()
{
    return installedPresenter.load();
}

} // namespace Alerts
