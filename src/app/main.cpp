// Tessalor: territory capture on a hexagonal board.
#include "app/app_theme.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessalor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessalor"));
    QApplication::setApplicationVersion(QStringLiteral(TESSALOR_VERSION));
    tessalor::theme::apply(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessalor"));
    auto *label = new QLabel(QStringLiteral("Tessalor"), &window);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(32);
    f.setBold(true);
    label->setFont(f);
    window.setCentralWidget(label);
    window.setMinimumSize(640, 480);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
