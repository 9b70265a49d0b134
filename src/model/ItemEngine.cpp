/*
 * Holds the process-wide pointer through which the model reaches its engine, and answers with an
 * inert implementation while that pointer is null. The pointer is read at each engine() call, so a
 * reference kept by a caller does not follow a later setEngine().
 */
#include "model/ItemEngine.h"

#include <atomic>

namespace {

// Answers as an engine with no library, no link and no player would.
class NoEngine final : public ItemEngine
{
public:
    bool isRemote() const override { return false; }
    QString countryCode() const override { return {}; }
    bool libraryContainsAlbum(const QString &, const QString &) const override { return false; }
    std::optional<MusicLibraryItem> libraryFirstTrackMatch(const QString &, const QString &,
                                                           const QString &) const override
    {
        return std::nullopt;
    }
    void refreshFavoriteArtists() override {}
    bool remotePlayerPresent() const override { return false; }
    std::shared_ptr<Track> currentTrack() const override { return nullptr; }
    void sendMessageToHost(const QString &, const QVariantMap &) override {}
    void broadcastMessage(const QString &, const QVariantMap &, const std::optional<LinkClient> &) override {}
    void searchRemoteLibraryForTrack(Track &) override {}
    void reportAddFavorites(const std::shared_ptr<Track> &, ReportEventLocation) override {}
    void reportRemoveFavorites(const std::shared_ptr<Track> &, ReportEventLocation) override {}
};

std::atomic<ItemEngine *> s_engine{nullptr};

} // namespace

ItemEngine &ItemEngine::engine()
{
    // Pairs with the release store in setEngine(): a thread that sees the pointer also sees
    // everything written to the engine before it was installed.
    ItemEngine *installed = s_engine.load(std::memory_order_acquire);
    if (installed)
        return *installed;
    static NoEngine *const noEngine = new NoEngine; // never destroyed: callers may run at exit
    return *noEngine;
}

// The previous engine is neither returned nor deleted; ownership stays with whoever installed it.
void ItemEngine::setEngine(ItemEngine *engine)
{
    s_engine.store(engine, std::memory_order_release);
}
