#pragma once

#include "model/MusicItemSourceType.h"

// Told when the user clicked the play button of a SearchResultServiceIcon: play the item in
// `service`. Held weakly (WeakDelegate): the implementer is a QObject. Called on the main
// thread.
class SearchResultServiceIconDelegate
{
public:
    virtual ~SearchResultServiceIconDelegate() = default;
    virtual void serviceIconPlayButtonSelected(MusicItemSourceType service) = 0;
};
