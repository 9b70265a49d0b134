#pragma once

class MusicItem;

// Told after an item's source set or image was written (also when the value did not change),
// synchronously on the writing thread; the model writes shown items only on the main thread.
// Implemented by QObjects (cells, album tiles, result views). An item holds its delegate
// weakly (a QPointer): a delegate that goes away is simply no longer called.
class MusicItemDelegate
{
public:
    virtual void musicItemUpdated(MusicItem *item) = 0;

protected:
    ~MusicItemDelegate() = default;
};
