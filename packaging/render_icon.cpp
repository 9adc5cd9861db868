// Renders the game's icon from the logo: render_icon <logo.svg> <icon-theme-dir> <name> <size>...
// The logo is taller than wide; the icon centres it on a square, once as an SVG with a square
// view box (<icon-theme-dir>/scalable/apps/<name>.svg) and once per size as
// <icon-theme-dir>/<size>x<size>/apps/<name>.png.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Prints why the icon could not be made; the exit status of a failed run.
int fail(const QString &what)
{
    std::fprintf(stderr, "render_icon: %s\n", qPrintable(what));
    return 1;
}

// The logo with its view box widened to a square around the same centre.
bool writeSquareSvg(const QString &from, const QString &to, const QRectF &box)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + from) == 0;
    QString text = QString::fromUtf8(in.readAll());
    const double side = qMax(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const QRegularExpression root(QStringLiteral("<svg\\b[^>]*>"));
    const QRegularExpressionMatch match = root.match(text);
    if (!match.hasMatch())
        return fail(QStringLiteral("no <svg> element in ") + from) == 0;
    QString tag = match.captured();
    tag.replace(QRegularExpression(QStringLiteral("\\s(viewBox|width|height)=\"[^\"]*\"")), QString());
    tag.insert(4, QStringLiteral(" viewBox=\"%1 %2 %3 %3\" width=\"%3\" height=\"%3\"")
                      .arg(square.x()).arg(square.y()).arg(side));
    text.replace(match.capturedStart(), match.capturedLength(), tag);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0)
        return fail(QStringLiteral("cannot write ") + to) == 0;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: render_icon <logo.svg> <icon-theme-dir> <name> <size>...\n");
        return 2;
    }
    const QString themeDir = args.at(2);
    const QString name = args.at(3);
    const QString scalable = themeDir + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg");
    if (!QDir().mkpath(QFileInfo(scalable).path()))
        return fail(QStringLiteral("cannot make the folder of ") + scalable);
    const QString logo = args.at(1);
    QSvgRenderer source(logo);
    if (!source.isValid())
        return fail(QStringLiteral("not a drawable SVG: ") + logo);
    if (!writeSquareSvg(logo, scalable, source.viewBoxF()))
        return 1;

    QSvgRenderer square(scalable);
    if (!square.isValid())
        return fail(QStringLiteral("square icon not drawable: ") + scalable);
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 8 || size > 1024)
            return fail(QStringLiteral("bad size ") + args.at(i));
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            square.render(&p, QRectF(0, 0, size, size));
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(size);
        if (!QDir().mkpath(dir) || !image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")))
            return fail(QStringLiteral("cannot write the %1 px icon").arg(size));
    }
    return 0;
}
