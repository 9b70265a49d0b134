/*
 * Builds the favourites' store on demand from the top down: asking for the context asks for the
 * store, which asks for the folder and the model. Each level keeps its first answer, and later
 * calls return it without looking at the disk again. A store that cannot be made goes through
 * fail(), which logs and alerts, and leaves null in the levels above.
 */
#include "app/LocalStoreStack.h"

#include "app/AppLogging.h"
#include "model/Favorite.h"
#include "platform/Alerts.h"
#include "platform/LocalStore.h"
#include "platform/ManagedObjectContext.h"
#include "platform/StoreModel.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

LocalStoreStack::LocalStoreStack() = default;

LocalStoreStack::~LocalStoreStack()
{
    // Another provider may have been registered since; the registration is cleared when it still
    // names this object, as it would otherwise point to a destroyed stack.
    if (ObjectContextProvider::application() == this)
        ObjectContextProvider::setApplication(nullptr);
    // The context goes before the store it writes to.
    m_managedObjectContext.reset();
    m_persistentStoreCoordinator.reset();
}

QString LocalStoreStack::applicationDocumentsDirectory()
{
    if (!m_applicationDocumentsDirectory) {
        m_applicationDocumentsDirectory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                          + QLatin1Char('/') + QLatin1String(kFolderName);
    }
    return *m_applicationDocumentsDirectory;
}

std::shared_ptr<const StoreModel> LocalStoreStack::managedObjectModel()
{
    if (!m_managedObjectModel) {
        // The entity is added while the model can still be changed; the member then holds it as
        // const.
        auto model = std::make_shared<StoreModel>(QLatin1String(kModelName));
        model->addEntity(Favorite::entityDescription());
        m_managedObjectModel = model;
    }
    return m_managedObjectModel;
}

std::shared_ptr<LocalStore> LocalStoreStack::persistentStoreCoordinator()
{
    if (m_persistentStoreCoordinator)
        return *m_persistentStoreCoordinator;
    // Null is stored before the first step that can fail. Each early return below thus leaves an
    // optional that is set but holds null, and the next call returns that null at once instead of
    // trying and alerting again.
    m_persistentStoreCoordinator = std::shared_ptr<LocalStore>();

    const QString folder = applicationDocumentsDirectory();
    const QByteArray nativeFolder = QFile::encodeName(folder);
    struct stat status {};
    // stat() follows symbolic links, so a link to a folder counts as a folder.
    if (::stat(nativeFolder.constData(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            // Whatever stands there belongs to the user: it is neither moved nor deleted.
            fail(QLatin1String(kFileInsteadOfFolderReason) + folder + QLatin1Char('.'), QString());
            return nullptr;
        }
    } else if (errno == ENOENT) {
        // Missing parent folders are created too. With the error argument a failure of the file
        // system is reported here instead of thrown.
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(nativeFolder.toStdString()), error);
        if (error) {
            fail(QLatin1String(kGeneralFailureReason),
                 QStringLiteral("The folder %1 could not be created: %2")
                     .arg(folder, QString::fromStdString(error.message())));
            return nullptr;
        }
    } else {
        // errno is copied first, because the calls that build the message may overwrite it.
        const int code = errno;
        fail(QLatin1String(kGeneralFailureReason),
             QStringLiteral("The folder %1 could not be examined: %2")
                 .arg(folder, QString::fromLocal8Bit(std::strerror(code))));
        return nullptr;
    }

    QString error;
    const QString storePath = folder + QLatin1Char('/') + QLatin1String(kStoreFileName);
    std::shared_ptr<LocalStore> store = LocalStore::open(storePath, managedObjectModel(), &error);
    if (!store) {
        fail(QLatin1String(kGeneralFailureReason),
             QStringLiteral("The store file %1 could not be opened: %2").arg(storePath, error));
        return nullptr;
    }
    m_persistentStoreCoordinator = store;
    return store;
}

std::shared_ptr<ManagedObjectContext> LocalStoreStack::managedObjectContext()
{
    if (!m_managedObjectContext) {
        const std::shared_ptr<LocalStore> store = persistentStoreCoordinator();
        // A missing store gives a set optional holding null, so hasBuiltContext() is true even
        // then.
        m_managedObjectContext = store ? ManagedObjectContext::create(store)
                                       : std::shared_ptr<ManagedObjectContext>();
    }
    return *m_managedObjectContext;
}

void LocalStoreStack::fail(const QString &failureReason, const QString &underlyingError)
{
    qCWarning(lcApp).noquote() << "Local store unavailable:" << kErrorDomain << kErrorCode
                               << kErrorDescription << "-" << failureReason
                               << (underlyingError.isEmpty() ? QString() : QLatin1String("- ") + underlyingError);
    Alert alert;
    alert.title = QLatin1String(kErrorDescription);
    // The failure reason stands first, as it is; the underlying error follows for the user
    // who wants to know what went wrong.
    alert.message = underlyingError.isEmpty() ? failureReason
                                              : failureReason + QLatin1String("\n\n") + underlyingError;
    alert.style = Alert::Style::Critical;
    Alerts::show(alert);
}
