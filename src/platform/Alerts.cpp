#include "platform/Alerts.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

std::atomic<AlertPresenter *> installedPresenter{nullptr};

int presentHere(const Alert &alert)
{
    if (AlertPresenter *presenter = installedPresenter.load())
        return presenter->present(alert);
    qCInfo(lcPlatform).noquote() << "Alert:" << alert.title << "-" << alert.message;
    return 0;
}

} // namespace

void AlertPresenter::open(const Alert &alert, std::function<void(int)> completion)
{
    QObject *context = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        context,
        [this, alert, completion = std::move(completion)] {
            const int answer = present(alert);
            if (completion)
                completion(answer);
        },
        Qt::QueuedConnection);
}

namespace Alerts {

int show(const Alert &alert)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return presentHere(alert);
    // A presenter draws widgets, which only the main thread may do: a caller on a worker
    // waits for the answer there. (It must not hold up the main thread meanwhile.)
    int answer = -1;
    QMetaObject::invokeMethod(app, [&] { answer = presentHere(alert); }, Qt::BlockingQueuedConnection);
    return answer;
}

int show(const QString &title, const QString &message)
{
    Alert alert;
    alert.title = title;
    alert.message = message;
    return show(alert);
}

void open(const Alert &alert, std::function<void(int)> completion)
{
    if (AlertPresenter *presenter = installedPresenter.load()) {
        presenter->open(alert, std::move(completion));
        return;
    }
    qCInfo(lcPlatform).noquote() << "Alert:" << alert.title << "-" << alert.message;
    // Without an application there is no event loop to answer in.
    if (completion && QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion = std::move(completion)] { completion(0); },
            Qt::QueuedConnection);
    }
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
