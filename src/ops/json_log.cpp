/*
 * Builds each log record as a compact JSON object and writes it as one line to a C stream. The
 * threshold and the stream are process-wide atomics, so a change to either applies to later writes
 * without a logger object being passed around.
 */
#include "ops/json_log.h"

#include <QDateTime>
#include <QJsonDocument>

#include <atomic>

namespace tessalor {

namespace {

std::atomic<int> g_threshold{static_cast<int>(LogLevel::info)};
// Null stands for standard output, which is chosen at the time of writing.
std::atomic<std::FILE *> g_stream{nullptr};

} // namespace

// Ignores case and surrounding spaces, so " WARNING " gives warn. `level` is left untouched when
// the text is not recognised.
bool parseLogLevel(const QString &text, LogLevel &level)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("debug"))
        level = LogLevel::debug;
    else if (t == QLatin1String("info"))
        level = LogLevel::info;
    else if (t == QLatin1String("warn") || t == QLatin1String("warning"))
        level = LogLevel::warn;
    else if (t == QLatin1String("error"))
        level = LogLevel::error;
    else
        return false;
    return true;
}

const char *logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::warn:
        return "warn";
    case LogLevel::error:
        return "error";
    }
    // Reached only by a value outside the enum.
    return "info";
}

void JsonLog::setThreshold(LogLevel threshold)
{
    g_threshold = static_cast<int>(threshold);
}

LogLevel JsonLog::threshold()
{
    return static_cast<LogLevel>(g_threshold.load());
}

void JsonLog::setStream(std::FILE *out)
{
    g_stream = out;
}

bool JsonLog::enabled(LogLevel level)
{
    // Relies on the enum's ascending numbers: with the threshold at warn (2), error (3) passes and
    // info (1) does not.
    return static_cast<int>(level) >= g_threshold.load();
}

void JsonLog::write(LogLevel level, const char *event, const QJsonObject &fields)
{
    if (!enabled(level))
        return;
    QJsonObject line = fields;
    // Inserted after the caller's fields are copied, so these three members replace any of the
    // same name.
    line.insert(QStringLiteral("ts"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    line.insert(QStringLiteral("level"), QLatin1String(logLevelName(level)));
    line.insert(QStringLiteral("event"), QLatin1String(event));
    // Compact output has no line breaks and JSON escapes those inside strings, so a record stays
    // on one line.
    QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    text.append('\n');
    std::FILE *out = g_stream.load();
    if (!out)
        out = stdout;
    // One write per line, flushed, so lines of a busy server never interleave or wait in a buffer.
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), out);
    std::fflush(out);
}

} // namespace tessalor
