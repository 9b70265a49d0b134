/*
 * Passes the parent on to QWidget and adds no state.
 */
#include "views/results/ResultsViewController.h"

ResultsViewController::ResultsViewController(QWidget *parent)
    : QWidget(parent)
{
}
