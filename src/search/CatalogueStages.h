#pragma once

#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "search/CatalogueStage.h"

#include <QList>
#include <QString>
#include <optional>

// The catalogue end of a search run, local or completing a linked server's answer: the Spotify
// stage (when enabled, into `tracks` and `albums`), the Pandora step (when enabled; a run
// cancelled by then asks Pandora nothing), then the end test. False when the run was found
// cancelled: the caller drops what it holds.
namespace CatalogueStages {

struct Switches {
    bool spotify = false;
    bool pandora = false;
};

bool run(Switches enabled, const QString &term, const QString &countryCode, const CatalogueStageContext &context,
         QList<TrackPtr> &tracks, QList<AlbumPtr> &albums, QList<PandoraItemPtr> &pandora,
         std::optional<double> &spotifyTime);

} // namespace CatalogueStages
