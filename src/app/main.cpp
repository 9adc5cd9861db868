// Tessalor: territory capture on a hexagonal board.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessalor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessalor"));
    QApplication::setApplicationVersion(QStringLiteral(TESSALOR_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x12, 0x14, 0x1a));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x26));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x22, 0x25, 0x2e));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0xFF, 0x52, 0x52));
    QApplication::setPalette(dark);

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
