#pragma once

#include "views/cells/PandoraItemMainCell.h"
#include "views/results/PandoraResultsViewController.h"

#include <QStringList>

// The station names the Pandora view's table shows, row by row ("<none>" for a row that is
// no station).
inline QStringList shownStationNames(const PandoraResultsViewController &view)
{
    QStringList names;
    for (int row = 0; row < view.stationTable()->numberOfRows(); ++row) {
        auto *cell = qobject_cast<PandorSavedStationCell *>(view.stationTable()->viewAtRow(row));
        names << (cell ? cell->itemName()->text() : QStringLiteral("<none>"));
    }
    return names;
}
