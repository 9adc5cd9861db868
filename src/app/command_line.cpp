/*
 * Turns the argument list into a decision: start the game, perhaps with a server URL, or stop with
 * a text and an exit code. The checks run in a fixed order and the first that applies returns at
 * once: parse error, help, version, stray argument, bad --connect address. Nothing is printed
 * here; the outcome carries the text to the caller.
 */
#include "app/command_line.h"

#include "app/app_version.h"
#include "core/protocol.h"

#include <QCommandLineParser>
#include <QUrl>

namespace tessalor {

namespace {

QString usageHint(const QString &program)
{
    return QStringLiteral("Try '%1 --help' for the options.\n").arg(program);
}

} // namespace

QString versionBanner()
{
    return QStringLiteral("Tessalor ") + appVersion();
}

CommandLineOutcome parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tessalor: a real-time territory-capture game on a board of hexagonal cells."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption connect(QStringLiteral("connect"),
                                     QStringLiteral("Open the multiplayer screen on the game server at <address> "
                                                    "(host, host:port or a ws:// or wss:// URL) for this run."),
                                     QStringLiteral("address"));
    parser.addOption(connect);

    const QString program = arguments.isEmpty() ? QStringLiteral("tessalor") : arguments.constFirst();
    CommandLineOutcome outcome;
    // parse() only reports failure, where process() would print and end the program by itself.
    if (!parser.parse(arguments)) {
        outcome.run = false;
        outcome.exitCode = 1;
        outcome.error = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') + usageHint(program);
        return outcome;
    }
    // addHelpOption() also registers --help-all, but the option it returns covers only the short
    // and long help names, so the other is asked for by name. The exit code stays 0.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        outcome.run = false;
        outcome.output = parser.helpText();
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.run = false;
        outcome.output = versionBanner() + QLatin1Char('\n');
        return outcome;
    }
    if (!parser.positionalArguments().isEmpty()) {
        outcome.run = false;
        outcome.exitCode = 1;
        outcome.error = program + QStringLiteral(": unexpected argument '") + parser.positionalArguments().constFirst()
                        + QStringLiteral("'\n") + usageHint(program);
        return outcome;
    }
    if (parser.isSet(connect)) {
        const QString url = resolveServerUrl(parser.value(connect));
        const QUrl u(url, QUrl::StrictMode);
        // Strict mode does not repair malformed input, and a URL can be valid without a host, so
        // the host is tested separately.
        if (url.isEmpty() || !u.isValid() || u.host().isEmpty()) {
            outcome.run = false;
            outcome.exitCode = 1;
            outcome.error = program + QStringLiteral(": --connect needs a game server's address, such as "
                                                     "play.example.org:9443 or 192.168.1.20:7470\n");
            return outcome;
        }
        outcome.options.connect = url;
    }
    return outcome;
}

} // namespace tessalor
