// Tessalor: territory capture on a hexagonal board.
#include "app/command_line.h"
#include "app/shell/navigator.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Fractional scale factors (125 %, 150 %) drawn as they are, not rounded to whole pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const tessalor::CommandLine line = tessalor::parseCommandLine(arguments, QStringLiteral(TESSALOR_VERSION));
    if (line.leave) {
        std::fputs(line.output.toLocal8Bit().constData(), line.exitCode == 0 ? stdout : stderr);
        return line.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessalor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessalor"));
    QApplication::setApplicationVersion(QStringLiteral(TESSALOR_VERSION));
    tessalor::TessalorApp window(nullptr, line.connect);
    window.show();
    return app.exec();
}
