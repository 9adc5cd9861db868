/*
 * Registers the embedded icon font once and dresses the application in the Fusion style with a
 * dark palette built from the header's colours. The family name is cached on the first load, and
 * both apply() and iconFont() go through that cache, so icons work whichever is called first.
 */
#include "app/hud/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

// Resources of a static library must be registered explicitly, from the global namespace.
static void initAssets() { Q_INIT_RESOURCE(tessalor_assets); }

namespace tessalor::theme {

// The static initialiser runs once, so later calls only return the name. If the font can't be
// loaded, the fixed name is returned and Qt looks for an installed family so called.
QString loadIconFont()
{
    static const QString family = [] {
        initAssets();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

QFont iconFont(int pixelSize)
{
    QFont f(loadIconFont());
    f.setPixelSize(pixelSize);
    // Keeps Qt from filling in a missing icon glyph from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void apply(QApplication &app)
{
    // Set before the palette, because switching the style can reset the palette's colours.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QColor accent = QColor::fromRgba(kAccent);
    const QColor bg = QColor::fromRgba(kBackground);
    const QColor surface = QColor::fromRgba(kSurface);
    const QColor surfaceHigh = QColor::fromRgba(kSurfaceHigh);
    const QColor text = QColor::fromRgba(kText);
    const QColor dim = QColor::fromRgba(kTextDim);

    QPalette p;
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surfaceHigh);
    p.setColor(QPalette::ToolTipBase, surfaceHigh);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, surfaceHigh);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Light, surfaceHigh.lighter(130));
    p.setColor(QPalette::Midlight, surfaceHigh);
    p.setColor(QPalette::Mid, surface);
    p.setColor(QPalette::Dark, bg.darker(120));
    p.setColor(QPalette::Shadow, Qt::black);
    // The calls above set a role for all colour groups, so the disabled shades must come after
    // them or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim.darker(130));
    app.setPalette(p);

    loadIconFont();
}

} // namespace tessalor::theme
