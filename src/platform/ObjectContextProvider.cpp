/*
 * Holds one process-wide provider pointer, without owning it, in an atomic so any thread can read
 * it.
 */
#include "platform/ObjectContextProvider.h"

#include <atomic>

namespace {
std::atomic<ObjectContextProvider *> g_applicationProvider{nullptr};
}

ObjectContextProvider *ObjectContextProvider::application()
{
    return g_applicationProvider.load();
}

void ObjectContextProvider::setApplication(ObjectContextProvider *provider)
{
    g_applicationProvider.store(provider);
}
