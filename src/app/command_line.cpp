#include "app/command_line.h"

#include "app/app_version.h"

#include <QCommandLineParser>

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

    const QString program = arguments.isEmpty() ? QStringLiteral("tessalor") : arguments.constFirst();
    CommandLineOutcome outcome;
    if (!parser.parse(arguments)) {
        outcome.run = false;
        outcome.exitCode = 1;
        outcome.error = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') + usageHint(program);
        return outcome;
    }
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
    return outcome;
}

} // namespace tessalor
