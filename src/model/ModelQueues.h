#pragma once

class SerialQueue;

// The serial work queues of the catalogue model. Each is created on the first call of its
// accessor (exactly once, from whichever thread asks first) and kept for the whole run.
// Blocks on one queue run one at a time in the order queued; the queues run in parallel with
// each other and with the main thread.
class ModelQueues
{
public:
    // Labels, given in full.
    static constexpr const char kPlayKeyQueueLabel[] = "co.ferrow.Trovine.PlayKeys";
    static constexpr const char kTopAlbumsPlayKeyQueueLabel[] = "co.ferrow.Trovine.TopAlbumsPlayKeys";
    static constexpr const char kNewReleasesPlayKeyQueueLabel[] = "co.ferrow.Trovine.NewReleasesPlayKeys";
    static constexpr const char kImageDownloadQueueLabel[] = "co.ferrow.Trovine.ImageDownloadQueue";
    static constexpr const char kDiscoverImageDownloadQueueLabel[] = "co.ferrow.Trovine.DiscoverImageDownloadQueue";
    static constexpr const char kTopAlbumsImageDownloadQueueLabel[] = "co.ferrow.Trovine.TopAlbumsImageDownloadQueue";
    static constexpr const char kNewReleasesImageDownloadQueueLabel[] = "co.ferrow.Trovine.NewReleasesImageDownloadQueue";
    static constexpr const char kTrackListPlayKeyQueueLabel[] = "co.ferrow.Trovine.TrackListPlayKeyQueue";
    static constexpr const char kHighResImageDownloadQueueLabel[] = "co.ferrow.Trovine.HighResImageDownloadQueue";

    // Default queue of getPlayKeys.
    static SerialQueue &kPlayKeyQueue();
    // Play-key look-ups of the two store-feed album lists of the catalogue search.
    static SerialQueue &kTopAlbumsPlayKeyQueue();
    static SerialQueue &kNewReleasesPlayKeyQueue();
    // The image queue every item starts with; also the album-art look-up chain.
    static SerialQueue &kImageDownloadQueue();
    // Image queues the catalogue search gives the albums of its discovery lists.
    static SerialQueue &kDiscoverImageDownloadQueue();
    static SerialQueue &kTopAlbumsImageDownloadQueue();
    static SerialQueue &kNewReleasesImageDownloadQueue();
    // An album's Spotify track listing.
    static SerialQueue &kTrackListPlayKeyQueue();
    // fetchImageInBackground.
    static SerialQueue &kHighResImageDownloadQueue();
};
