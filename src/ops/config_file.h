#pragma once
// A server's settings from a TOML file (`--config FILE`): each key is the long name of one of its
// command-line options (`listen = "0.0.0.0:7470"`, `match-seconds = 120`, `agones = true`), so the
// file and the flags set the same things. Flags on the command line win over the file. Secrets
// never go in the file: options name the files or variables that hold them.

#include <QString>
#include <QStringList>

namespace tessalor {

struct ConfigOptions {
    QStringList valued; // options that take a value
    QStringList flags;  // options without one (true or false in the file)
};

// `arguments` as the process got them (program name first). When they hold `--config FILE` (or
// `--config=FILE`), answers them with the file's settings put in front of the command line's own
// and the --config option taken out; otherwise as they are. Empty with `error` set when the file
// cannot be read, is not TOML, or names an unknown option or a value of the wrong kind.
QStringList withConfigFile(const QStringList &arguments, const ConfigOptions &options, QString &error);

} // namespace tessalor
