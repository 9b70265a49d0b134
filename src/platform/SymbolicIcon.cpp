#include "platform/SymbolicIcon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Draws the SVG as a one-colour mask at any size, and names the theme icon it stands for.
class SymbolicIconEngine : public QIconEngine
{
public:
    SymbolicIconEngine(const QString &name, const QString &svgResource, const QColor &colour)
        : m_name(name)
        , m_svgResource(svgResource)
        , m_colour(colour)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return QPixmap();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(m_svgResource);
        if (!renderer.isValid())
            return QPixmap();
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor colour = m_colour;
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4);
        painter.fillRect(image.rect(), colour);
        painter.end();
        return QPixmap::fromImage(image);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("SymbolicIconEngine"); }
    QIconEngine *clone() const override { return new SymbolicIconEngine(m_name, m_svgResource, m_colour); }

private:
    QString m_name;
    QString m_svgResource;
    QColor m_colour;
};

} // namespace

namespace SymbolicIcon {

QColor colour(bool darkScheme)
{
    return darkScheme ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x2e, 0x34, 0x36);
}

QIcon make(const QString &themeName, const QString &svgResource, bool darkScheme)
{
    const QString name = QIcon::hasThemeIcon(themeName) ? themeName : QString();
    return QIcon(new SymbolicIconEngine(name, svgResource, colour(darkScheme)));
}

} // namespace SymbolicIcon
