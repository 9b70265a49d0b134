#include "platform/BundleResources.h"

#include <QHash>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initTrovineResources()
{
    Q_INIT_RESOURCE(trovine);
}

namespace {

QHash<QString, QString> &overrides()
{
    static QHash<QString, QString> paths;
    return paths;
}

} // namespace

// The resources sit in the static core library, where nothing pulls their object file into a
// program; they are registered by hand.
void BundleResources::registerResources()
{
    static const bool registered = [] {
        initTrovineResources();
        return true;
    }();
    Q_UNUSED(registered);
}

QString BundleResources::path(const QString &fileName)
{
    registerResources();
    return overrides().value(fileName, QStringLiteral(":/") + fileName);
}

void BundleResources::setPath(const QString &fileName, const QString &path)
{
    if (path.isEmpty())
        overrides().remove(fileName);
    else
        overrides().insert(fileName, path);
}
