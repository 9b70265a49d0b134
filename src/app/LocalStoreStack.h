#pragma once

#include "platform/ObjectContextProvider.h"

#include <QString>
#include <memory>
#include <optional>

class LocalStore;
class ManagedObjectContext;
class StoreModel;

// The stack under the local store of the favourites: the folder, the object model, the store
// coordinator (the open store file) and the one object context. Each level is computed on
// first use and then kept for the whole run, an absent value included: a store that failed
// to open stays unavailable until the next start, and its alert is shown once.
//
// The folder is "co.ferrow.Trovine" in the XDG data folder ($XDG_DATA_HOME, by default
// ~/.local/share); the store file in it is "Trovine.storedata" (see LocalStore for its
// format). The folder is created when it is missing; a file standing where the folder
// belongs, and a store file that cannot be read, are left exactly as they are.
//
// Owned by the application delegate. Main thread only: built there on first use, and work
// on another queue that needs the favourites gets them from the main thread.
class LocalStoreStack : public ObjectContextProvider
{
public:
    static constexpr char kFolderName[] = "co.ferrow.Trovine";
    static constexpr char kStoreFileName[] = "Trovine.storedata";
    static constexpr char kModelName[] = "Trovine";

    // The error shown when the store cannot be made available.
    static constexpr char kErrorDomain[] = "YOUR_ERROR_DOMAIN";
    static constexpr int kErrorCode = 9999;
    static constexpr char kErrorDescription[] = "Failed to initialize the application's saved data";
    static constexpr char kFileInsteadOfFolderReason[] =
        "Expected a folder to store application data, found a file ";
    static constexpr char kGeneralFailureReason[] =
        "There was an error creating or loading the application's saved data.";

    LocalStoreStack();
    ~LocalStoreStack() override;

    LocalStoreStack(const LocalStoreStack &) = delete;
    LocalStoreStack &operator=(const LocalStoreStack &) = delete;

    // The store folder; nothing is created when it is computed.
    QString applicationDocumentsDirectory();
    // The object model "Trovine" with the entity "Favorite".
    std::shared_ptr<const StoreModel> managedObjectModel();
    // The open store, or null after a failure (then the alert has been shown).
    std::shared_ptr<LocalStore> persistentStoreCoordinator();
    // The context over the store, or null when the store is unavailable.
    std::shared_ptr<ManagedObjectContext> managedObjectContext() override;
    // True once managedObjectContext() was asked for (whatever it answered).
    bool hasBuiltContext() const { return m_managedObjectContext.has_value(); }

private:
    void fail(const QString &failureReason, const QString &underlyingError);

    std::optional<QString> m_applicationDocumentsDirectory;
    std::shared_ptr<const StoreModel> m_managedObjectModel;
    std::optional<std::shared_ptr<LocalStore>> m_persistentStoreCoordinator;
    std::optional<std::shared_ptr<ManagedObjectContext>> m_managedObjectContext;
};
