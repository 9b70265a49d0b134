#pragma once

// What the panel's result area shows. Not stored anywhere: the argument of
// PanelViewController::updatePanelDisplayState, which lays out the state it is given.
enum class PanelDisplayState { None = 0, Loading = 1, Results = 2, NoResults = 3 };
