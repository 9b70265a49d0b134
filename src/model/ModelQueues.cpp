/*
 * Ties each accessor to one label and leaves finding or creating the queue to SerialQueue::named.
 * No queue is held here, so the label alone decides which one a caller gets: two accessors given
 * equal labels would share a queue and lose their parallelism.
 */
#include "model/ModelQueues.h"

#include "platform/SerialQueue.h"

#include <QLatin1String>

// SerialQueue::named creates a queue once per label, under its own lock, and never destroys
// it; the accessors below only fix the labels.
SerialQueue &ModelQueues::kPlayKeyQueue()
{
    return SerialQueue::named(QLatin1String(kPlayKeyQueueLabel));
}

SerialQueue &ModelQueues::kTopAlbumsPlayKeyQueue()
{
    return SerialQueue::named(QLatin1String(kTopAlbumsPlayKeyQueueLabel));
}

SerialQueue &ModelQueues::kNewReleasesPlayKeyQueue()
{
    return SerialQueue::named(QLatin1String(kNewReleasesPlayKeyQueueLabel));
}

// Items without a queue of their own download here, so one slow block delays all those behind it.
SerialQueue &ModelQueues::kImageDownloadQueue()
{
    return SerialQueue::named(QLatin1String(kImageDownloadQueueLabel));
}

SerialQueue &ModelQueues::kDiscoverImageDownloadQueue()
{
    return SerialQueue::named(QLatin1String(kDiscoverImageDownloadQueueLabel));
}

SerialQueue &ModelQueues::kTopAlbumsImageDownloadQueue()
{
    return SerialQueue::named(QLatin1String(kTopAlbumsImageDownloadQueueLabel));
}

SerialQueue &ModelQueues::kNewReleasesImageDownloadQueue()
{
    return SerialQueue::named(QLatin1String(kNewReleasesImageDownloadQueueLabel));
}

SerialQueue &ModelQueues::kTrackListPlayKeyQueue()
{
    return SerialQueue::named(QLatin1String(kTrackListPlayKeyQueueLabel));
}

// Separate from the ordinary image queue, so high-resolution downloads do not hold up ordinary
// ones.
SerialQueue &ModelQueues::kHighResImageDownloadQueue()
{
    return SerialQueue::named(QLatin1String(kHighResImageDownloadQueueLabel));
}
