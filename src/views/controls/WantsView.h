#pragma once

#include <QWidget>

// A plain container for the panel and the main window. Views inside paint their own borders,
// corner radii and opacity; this one paints nothing. Main thread only.
class WantsView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
