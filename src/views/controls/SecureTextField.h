#pragma once

#include "views/controls/TextField.h"

// A password field: a TextField that shows bullets for its characters and, as a password
// field should, offers no copying or dragging of them (Qt's password echo mode). The same
// shortcut rule as TextField. Main thread only.
class SecureTextField : public TextField
{
    Q_OBJECT

public:
    explicit SecureTextField(QWidget *parent = nullptr);
};
