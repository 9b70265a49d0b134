#pragma once

#include <QUrl>

// Opens a web page in the user's browser through the desktop's address opener. The settings
// panes open nothing but http and https addresses: any other address is refused (false) and
// nothing is started. The opener's own result is not reported. Main thread only.
namespace WebAddress {

bool isWebAddress(const QUrl &url);
bool open(const QUrl &url);

} // namespace WebAddress
