#pragma once
// What the game is told on its command line. `--help` and `--version` are answered on the
// terminal without opening the window; an option the game does not know ends the run with a
// hint. What a run should do differently comes back in LaunchOptions.

#include <QString>
#include <QStringList>

#include <optional>

namespace tessalor {

// How this run starts the game. Empty for a plain start.
struct LaunchOptions {
    // --connect ADDRESS: the multiplayer screen on that game server, as its WebSocket URL.
    std::optional<QString> connect;
};

struct CommandLineOutcome {
    // False: the game should not start; print `output` / `error` and end with `exitCode`.
    bool run = true;
    int exitCode = 0;
    QString output; // for standard output
    QString error;  // for standard error
    LaunchOptions options;
};

// Reads `arguments` (the program's name first, as QCoreApplication::arguments() gives them, the
// window system's own options already taken out).
CommandLineOutcome parseCommandLine(const QStringList &arguments);

// "Tessalor 1.2.0+7": the line `--version` prints.
QString versionBanner();

} // namespace tessalor
