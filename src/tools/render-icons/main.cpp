// Build tool: renders the application icon's SVG to the PNG sizes of the hicolor theme.
//
//   trovine-render-icons <icon.svg> <hicolor folder> <name> <size>...
//
// writes <hicolor folder>/<size>x<size>/apps/<name>.png for each size, and fails (status 1)
// when the SVG cannot be read or a file cannot be written.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char **argv)
{
    // No display is needed to draw into an image; a build machine may have none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream errors(stderr);
    if (arguments.size() < 5) {
        errors << "usage: trovine-render-icons <icon.svg> <hicolor folder> <name> <size>...\n";
        return 1;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        errors << "cannot read " << arguments.at(1) << '\n';
        return 1;
    }
    for (const QString &argument : arguments.mid(4)) {
        bool valid = false;
        const int size = argument.toInt(&valid);
        if (!valid || size <= 0) {
            errors << "not a size: " << argument << '\n';
            return 1;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(2)).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString path = folder + QLatin1Char('/') + arguments.at(3) + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(path, "PNG")) {
            errors << "cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
