/*
 * Converts between entry names and ids by adding or cutting the ".desktop" ending, and hands out
 * the process's shared instance.
 */
#include "platform/DesktopApplications.h"

#include "platform/GioDesktopApplications.h"

namespace {

const QString kEntrySuffix = QStringLiteral(".desktop");

} // namespace

DesktopApplications &DesktopApplications::standard()
{
    // Held by pointer and never deleted, so the reference stays valid during static destruction.
    static GioDesktopApplications *const instance = new GioDesktopApplications;
    return *instance;
}

QString DesktopApplications::entryId(const QString &name)
{
    return name.isEmpty() || name.endsWith(kEntrySuffix) ? name : name + kEntrySuffix;
}

QString DesktopApplications::entryName(const QString &id)
{
    return id.endsWith(kEntrySuffix) ? id.chopped(kEntrySuffix.size()) : id;
}
