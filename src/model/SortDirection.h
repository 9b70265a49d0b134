#pragma once

// The direction of a sort: AZ ascending, ZA descending. An absent optional SortDirection
// means no direction chosen yet.
enum class SortDirection {
    AZ,
    ZA,
};
