#include "platform/SymbolicIcon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace {

// Draws the SVG as it is at any size, and names the theme icon it stands for.
class SymbolicIconEngine : public QIconEngine
{
public:
    SymbolicIconEngine(const QString &name, const QString &pictureResource)
        : m_name(name)
        , m_pictureResource(pictureResource)
    {
    }

    // The picture is square: QIcon::paint() centres this size in the rect it is given, as an
    // XEmbed tray's slot often is not (trayer's is 22 × 32 on a 32 px panel).
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    // Drawn straight from the SVG, so an XEmbed tray painting on a HiDPI screen gets every
    // device pixel; centred and square in whatever rect it is given.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSvgRenderer renderer(m_pictureResource);
        if (!renderer.isValid() || rect.isEmpty())
            return;
        QRect square(QPoint(0, 0), actualSize(rect.size(), mode, state));
        square.moveCenter(rect.center());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (mode == QIcon::Disabled)
            painter->setOpacity(painter->opacity() * 0.4);
        renderer.render(painter, QRectF(square));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (size.isEmpty())
            return QPixmap();
        QImage image(actualSize(size, mode, state), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, image.rect(), mode, state);
        painter.end();
        return QPixmap::fromImage(image);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("SymbolicIconEngine"); }
    QIconEngine *clone() const override { return new SymbolicIconEngine(m_name, m_pictureResource); }

private:
    QString m_name;
    QString m_pictureResource;
};

} // namespace

namespace SymbolicIcon {

QIcon make(const QString &themeName, const QString &pictureResource)
{
    const QString name = QIcon::hasThemeIcon(themeName) ? themeName : QString();
    return QIcon(new SymbolicIconEngine(name, pictureResource));
}

} // namespace SymbolicIcon
