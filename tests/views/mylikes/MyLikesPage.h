#pragma once

#include "views/results/MyLikesResultsViewController.h"

#include <QCoreApplication>

#include <memory>

// The favourites view shown offscreen at 900 × 600, its first rows made.
inline std::unique_ptr<MyLikesResultsViewController> shownMyLikes()
{
    auto view = std::make_unique<MyLikesResultsViewController>();
    view->resize(900, 600);
    view->show();
    QCoreApplication::processEvents();
    return view;
}
