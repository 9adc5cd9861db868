// Tessalor: territory capture on a hexagonal board.
#include "app/shell/navigator.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Fractional scale factors (125 %, 150 %) drawn as they are, not rounded to whole pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessalor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessalor"));
    QApplication::setApplicationVersion(QStringLiteral(TESSALOR_VERSION));

    tessalor::TessalorApp window;
    window.show();
    return app.exec();
}
