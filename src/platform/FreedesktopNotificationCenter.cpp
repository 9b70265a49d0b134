#include "platform/FreedesktopNotificationCenter.h"

#include "platform/Logging.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace {

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, pixels.
QVariant imageDataHint(const QImage &source)
{
    const int side = FreedesktopNotificationCenter::kMaxImageSide;
    QImage image = source;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    const QByteArray pixels(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    QDBusArgument hint;
    hint.beginStructure();
    hint << qint32(image.width()) << qint32(image.height()) << qint32(image.bytesPerLine()) << true << qint32(8)
         << qint32(4) << pixels;
    hint.endStructure();
    return QVariant::fromValue(hint);
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(const QDBusConnection &bus)
    : m_bus(bus)
{
}

QString FreedesktopNotificationCenter::escapedBody(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void FreedesktopNotificationCenter::deliverNotification(const UserNotification &notification)
{
    QVariantMap hints;
    if (!notification.contentImage.isNull())
        hints.insert(QLatin1String(kImageDataHint), imageDataHint(notification.contentImage));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kObjectPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    call << QLatin1String(kApplicationName) << quint32(0) << QString() << notification.title
         << escapedBody(notification.informativeText) << QStringList() << hints << qint32(-1);
    // The answer (the notification's id) is not needed; a missing server answers with an error
    // nobody waits for.
    if (!m_bus.send(call))
        qCInfo(lcPlatform) << "no session bus: the notification" << notification.title << "is not shown";
}
