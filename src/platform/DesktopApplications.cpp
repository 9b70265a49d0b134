#include "platform/DesktopApplications.h"

#include "platform/GioDesktopApplications.h"

DesktopApplications &DesktopApplications::standard()
{
    static GioDesktopApplications *const instance = new GioDesktopApplications;
    return *instance;
}
