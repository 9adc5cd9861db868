#pragma once
// The servers' log: one JSON object per line on standard output, which journald and container
// runtimes keep as they are. Every line has "ts" (UTC, milliseconds), "level" and "event"; the
// rest are the event's own members. Callers never pass a secret, a token or a password.

#include <QJsonObject>
#include <QString>

#include <cstdio>

namespace tessalor {

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3 };

// "debug", "info", "warn" (or "warning"), "error"; false for anything else.
bool parseLogLevel(const QString &text, LogLevel &level);
const char *logLevelName(LogLevel level);

class JsonLog {
public:
    // Lines below `threshold` are left out. Writes to `out` (standard output unless told).
    static void setThreshold(LogLevel threshold);
    static LogLevel threshold();
    static void setStream(std::FILE *out);
    static bool enabled(LogLevel level);

    static void write(LogLevel level, const char *event, const QJsonObject &fields = {});
    static void debug(const char *event, const QJsonObject &fields = {}) { write(LogLevel::debug, event, fields); }
    static void info(const char *event, const QJsonObject &fields = {}) { write(LogLevel::info, event, fields); }
    static void warn(const char *event, const QJsonObject &fields = {}) { write(LogLevel::warn, event, fields); }
    static void error(const char *event, const QJsonObject &fields = {}) { write(LogLevel::error, event, fields); }
};

} // namespace tessalor
