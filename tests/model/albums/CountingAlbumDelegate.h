#pragma once

#include "model/AlbumDelegate.h"
#include "model/MusicItemDelegate.h"

#include <QObject>

// Counts what an album (as album delegate) or a track (as item delegate) tells it.
class CountingAlbumDelegate : public QObject, public AlbumDelegate, public MusicItemDelegate
{
public:
    void albumTracksUpdated() override { ++tracksUpdated; }
    void albumTracksSourcesUpdated() override { ++trackSourcesUpdated; }
    void musicItemUpdated(MusicItem *) override { ++itemUpdated; }

    int tracksUpdated = 0;
    int trackSourcesUpdated = 0;
    int itemUpdated = 0;
};
