#pragma once

// The keys results are sorted by, in this order. An absent optional SortType means "not
// sorted" (the order the results came in).
enum class SortType {
    Name,
    Artist,
    Album,
};
