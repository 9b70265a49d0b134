/*
 * Keeps the process's one library pointer, swapped and read atomically; a caller's copy keeps its
 * library alive after a later install().
 */
#include "players/LoadedLibrary.h"

#include <atomic>

namespace {

std::atomic<std::shared_ptr<const LoadedLibrary>> &installedLibrary()
{
    // Made at first call, holding null, so use during static initialisation works too.
    static std::atomic<std::shared_ptr<const LoadedLibrary>> library;
    return library;
}

} // namespace

LoadedLibrary::~LoadedLibrary() = default;

void LoadedLibrary::install(std::shared_ptr<const LoadedLibrary> library)
{
    installedLibrary().store(std::move(library));
}

std::shared_ptr<const LoadedLibrary> LoadedLibrary::installed()
{
    return installedLibrary().load();
}
