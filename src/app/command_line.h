#pragma once
// What the game is told on its command line: --help, --version and --connect ADDRESS (the
// multiplayer screen on that game server, for this run).

#include <QString>
#include <QStringList>

#include <optional>

namespace tessalor {

struct CommandLine {
    // A game server to open the multiplayer screen on, as its WebSocket URL.
    std::optional<QString> connect;
    // Print `output` and leave with `exitCode` instead of starting (help, version, a mistake).
    bool leave = false;
    int exitCode = 0;
    QString output;
};

// Reads `arguments` (the program's name first); --version prints `version`. Needs no application
// object, so --help answers without a display.
CommandLine parseCommandLine(const QStringList &arguments, const QString &version);

} // namespace tessalor
