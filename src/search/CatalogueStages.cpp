#include "search/CatalogueStages.h"

#include "search/PandoraSearchStage.h"
#include "search/SpotifySearchStage.h"

namespace CatalogueStages {

bool run(Switches enabled, const QString &term, const QString &countryCode, const CatalogueStageContext &context,
         QList<TrackPtr> &tracks, QList<AlbumPtr> &albums, QList<PandoraItemPtr> &pandora,
         std::optional<double> &spotifyTime)
{
    if (!SpotifySearchStage::run(enabled.spotify, term, countryCode, context, tracks, albums, spotifyTime))
        return false;
    if (enabled.pandora) {
        // A run cancelled by now does not ask Pandora at all.
        if (context.cancelled())
            return false;
        pandora = PandoraSearchStage::search(term, context);
    }
    // The end test.
    return !context.cancelled();
}

} // namespace CatalogueStages
