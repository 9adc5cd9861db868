/*
 * Rewrites the process's arguments so that settings from a TOML file appear as ordinary options. A
 * first pass pulls out the config option and collects the remaining arguments; the file is then
 * parsed and its top-level keys are checked against the known names. The generated options go
 * right after the program name and before the typed ones. Each failure sets the error text and
 * returns an empty list.
 */
#include "ops/config_file.h"

#include <QFile>

#include <toml++/toml.h>

#include <string>

namespace tessalor {

namespace {

// One value as the text a flag would carry; false when it is a table or another kind of node.
bool valueText(const toml::node &node, QString &out)
{
    if (const auto *s = node.as_string()) {
        out = QString::fromStdString(s->get());
        return true;
    }
    if (const auto *i = node.as_integer()) {
        out = QString::number(i->get());
        return true;
    }
    if (const auto *f = node.as_floating_point()) {
        // Fifteen significant digits keep decimal input as it was typed: 0.1 becomes "0.1",
        // without binary rounding noise.
        out = QString::number(f->get(), 'g', 15);
        return true;
    }
    // Booleans, dates, tables and nested arrays end here, so `true` given to an option that takes
    // a value is refused.
    return false;
}

} // namespace

QStringList withConfigFile(const QStringList &arguments, const ConfigOptions &options, QString &error)
{
    error.clear();
    QString path;
    QStringList rest;
    bool found = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // Index 0 is the program name and is never taken for an option, so it always ends up first
        // in `rest`.
        if (i > 0 && (a == QLatin1String("--config") || a == QLatin1String("-config"))) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("--config wants a file");
                return {};
            }
            // The increment consumes the file name as well. When the option is repeated, the later
            // path replaces the earlier one and only that file is read.
            path = arguments[++i];
            found = true;
            continue;
        }
        if (i > 0 && a.startsWith(QLatin1String("--config="))) {
            path = a.mid(9);
            found = true;
            continue;
        }
        rest.append(a);
    }
    // Tests the flag rather than the path, so an empty file name is reported as unreadable instead
    // of being ignored.
    if (!found)
        return arguments;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the config file %1 cannot be read").arg(path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    toml::table table;
    try {
        table = toml::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const toml::parse_error &e) {
        error = QStringLiteral("the config file %1 is not TOML: line %2: %3")
                    .arg(path)
                    .arg(e.source().begin.line)
                    .arg(QString::fromUtf8(e.description().data(), static_cast<qsizetype>(e.description().size())));
        return {};
    }

    QStringList fromFile;
    for (const auto &[key, node] : table) {
        const QString name = QString::fromUtf8(key.str().data(), static_cast<qsizetype>(key.str().size()));
        if (options.flags.contains(name)) {
            const auto *b = node.as_boolean();
            if (!b) {
                error = QStringLiteral("%1 in %2 wants true or false").arg(name, path);
                return {};
            }
            // False adds nothing, so the file cannot switch off a flag that was typed on the
            // command line.
            if (b->get())
                fromFile.append(QStringLiteral("--") + name);
            continue;
        }
        if (!options.valued.contains(name)) {
            error = QStringLiteral("%1 in %2 is not a setting of this server").arg(name, path);
            return {};
        }
        QStringList values;
        QString text;
        // An array repeats its option: `listen = ["a", "b"]` gives --listen=a and --listen=b, and
        // an empty array gives none.
        if (const auto *array = node.as_array()) {
            for (const toml::node &item : *array) {
                if (!valueText(item, text)) {
                    error = QStringLiteral("%1 in %2 wants strings or numbers").arg(name, path);
                    return {};
                }
                values.append(text);
            }
        } else if (valueText(node, text)) {
            values.append(text);
        } else {
            error = QStringLiteral("%1 in %2 wants a string or a number").arg(name, path);
            return {};
        }
        // The two-argument arg() substitutes both places in one pass, so a "%1" inside a value
        // stays as it is.
        for (const QString &v : values)
            fromFile.append(QStringLiteral("--%1=%2").arg(name, v));
    }
    QStringList out;
    out.append(rest.value(0));
    out.append(fromFile);
    out.append(rest.mid(1));
    return out;
}

} // namespace tessalor
