#include "app/command_line.h"

#include "core/protocol.h"

#include <QCommandLineParser>
#include <QUrl>

namespace tessalor {

CommandLine parseCommandLine(const QStringList &arguments, const QString &version)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessalor: territory capture on a board of hexagons."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and leave."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Show the version and leave."));
    parser.addOption(help);
    parser.addOption(versionOption);
    const QCommandLineOption connect(QStringLiteral("connect"),
                                     QStringLiteral("Open the multiplayer screen on the game server at <address> "
                                                    "(host, host:port or a ws:// or wss:// URL) for this run."),
                                     QStringLiteral("address"));
    parser.addOption(connect);

    CommandLine line;
    const QString program = arguments.isEmpty() ? QStringLiteral("tessalor") : arguments.first();
    if (!parser.parse(arguments)) {
        line.leave = true;
        line.exitCode = 2;
        line.output = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n');
        return line;
    }
    if (parser.isSet(help)) {
        line.leave = true;
        // Its own usage line: the parser's would name the program through an application object.
        const QString text = parser.helpText();
        line.output = QStringLiteral("Usage: tessalor [options]") + text.mid(text.indexOf(QLatin1Char('\n')));
        return line;
    }
    if (parser.isSet(versionOption)) {
        line.leave = true;
        line.output = QStringLiteral("Tessalor ") + version + QLatin1Char('\n');
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.leave = true;
        line.exitCode = 2;
        line.output = program + QStringLiteral(": unexpected argument '") + parser.positionalArguments().first() +
                      QStringLiteral("'\n");
        return line;
    }
    if (parser.isSet(connect)) {
        const QString url = resolveServerUrl(parser.value(connect));
        const QUrl u(url, QUrl::StrictMode);
        if (url.isEmpty() || !u.isValid() || u.host().isEmpty()) {
            line.leave = true;
            line.exitCode = 2;
            line.output = program + QStringLiteral(": --connect needs a game server's address, such as "
                                                   "play.example.org:9443 or 192.168.1.20:7470\n");
            return line;
        }
        line.connect = url;
    }
    return line;
}

} // namespace tessalor
