#include "model/MessageEncoding.h"

#include "platform/PropertyList.h"

namespace MessageEncoding {

QString serializeMessage(const QVariantMap &message)
{
    const QByteArray document = PropertyList::write(QVariant(message));
    if (document.isEmpty())
        return {};
    return QString::fromUtf8(document) + QLatin1String(kMessageTerminator);
}

} // namespace MessageEncoding
