#pragma once

#include <QWidget>

// A plain container that takes clicks like any widget (unlike ClickThroughTextField); kept
// as a class of its own so layouts can name it. Main thread only.
class ClickThroughView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
