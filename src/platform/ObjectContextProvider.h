#pragma once

#include <memory>

class ManagedObjectContext;

// Whoever owns the application's object context (the application delegate's store stack).
// Core code reaches the store through this interface, so that it needs nothing of the
// application shell.
class ObjectContextProvider
{
public:
    virtual ~ObjectContextProvider() = default;

    // The context, or null when the store is unavailable for this run. Main thread only.
    virtual std::shared_ptr<ManagedObjectContext> managedObjectContext() = 0;

    // The provider of the running application, or null before the application installed one.
    // Readable from any thread.
    static ObjectContextProvider *application();
    // Installed by the application delegate when it is made; null removes it.
    static void setApplication(ObjectContextProvider *provider);
};
