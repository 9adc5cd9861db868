#pragma once
// What the galleries share: letting the event loop run for a while, and saving a widget's picture
// as <name>.png into the output folder, printing the path of each picture written.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace gallery {

inline QDir g_out;     // where the pictures go
inline bool g_ok = true; // false once a picture could not be written

// Runs the event loop for `ms` milliseconds (animations, timers and pending layouts settle).
inline void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline void save(QWidget &w, const QString &name)
{
    wait(80);
    const QString path = g_out.filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        g_ok = false;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

} // namespace gallery
