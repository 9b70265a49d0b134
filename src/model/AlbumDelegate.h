#pragma once

// The one view that shows an album's track list (the album page). Implemented by a QObject;
// the album holds it weakly (a QPointer). Calls come synchronously on the thread that changed
// the album, which for shown albums is the main thread.
class AlbumDelegate
{
public:
    // The album's track list was stored (set, appended to or re-sorted), once per change.
    virtual void albumTracksUpdated() = 0;
    // The source set of one of the album's tracks was written.
    virtual void albumTracksSourcesUpdated() = 0;

protected:
    ~AlbumDelegate() = default;
};
