/*
 * Keeps typed settings as tagged text in one INI file. Each setter encodes its value and hands it
 * to write(), which syncs at once and reports how the file fared; the typed getters go through
 * raw(), which strips the tag or gives nullopt. A missing key, a value of another type and text
 * that does not parse therefore look alike to the caller. An override of the default path affects
 * just the objects constructed after it is set.
 */
#include "app/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tessalor {

namespace {

QString &overridePath()
{
    static QString path;
    return path;
}

// Keys may hold characters QSettings treats as groups; keep them flat.
QString flatKey(const QString &key)
{
    // Both slashes become underscores, so "net/url" is stored as "net_url" and the two spellings
    // name one entry.
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('_'));
    k.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return k;
}

// Encoded values are a one-letter type tag, a colon, then the value as text:
// s:text, i:42, d:0.5, b:1.
QString encode(QChar tag, const QString &value) { return QString(tag) + QLatin1Char(':') + value; }

} // namespace

Preferences::Preferences(const QString &filePath)
{
    const QString path = filePath.isEmpty() ? defaultFilePath() : filePath;
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

Preferences::~Preferences() = default;

QString Preferences::defaultFilePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/tessalor");
    return dir + QStringLiteral("/tessalor.ini");
}

void Preferences::setDefaultFilePath(const QString &path) { overridePath() = path; }

QString Preferences::filePath() const { return m_settings->fileName(); }

std::optional<QString> Preferences::raw(const QString &key, QChar tag) const
{
    const QVariant v = m_settings->value(flatKey(key));
    if (!v.isValid())
        return std::nullopt;
    const QString s = v.toString();
    // The length test guards at(0) and at(1). "s:" passes and gives an empty string, while "i:42"
    // asked for as a double gives nullopt.
    if (s.size() < 2 || s.at(0) != tag || s.at(1) != QLatin1Char(':'))
        return std::nullopt;
    return s.mid(2);
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    return raw(key, QLatin1Char('s'));
}

std::optional<std::int64_t> Preferences::getInt(const QString &key) const
{
    const auto s = raw(key, QLatin1Char('i'));
    if (!s)
        return std::nullopt;
    // ok turns false for text that is no number and for one beyond 64 bits, such as a hand-edited
    // entry.
    bool ok = false;
    const qlonglong v = s->toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    const auto s = raw(key, QLatin1Char('d'));
    if (!s)
        return std::nullopt;
    bool ok = false;
    const double v = s->toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    const auto s = raw(key, QLatin1Char('b'));
    if (!s || (*s != QLatin1String("1") && *s != QLatin1String("0")))
        return std::nullopt;
    return *s == QLatin1String("1");
}

// Looks at presence alone: a key can be contained while a typed getter still returns nullopt for
// it.
bool Preferences::contains(const QString &key) const { return m_settings->contains(flatKey(key)); }

bool Preferences::write(const QString &key, const QString &encoded)
{
    if (m_settings->status() != QSettings::NoError)
        m_settings->sync(); // clears a previous error state by retrying
    // This changes the value in memory; the sync below brings it to disk and its outcome into
    // status().
    m_settings->setValue(flatKey(key), encoded);
    // sync() writes through QSaveFile: the file is replaced whole or not at all.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool Preferences::setString(const QString &key, const QString &value)
{
    return write(key, encode(QLatin1Char('s'), value));
}

bool Preferences::setInt(const QString &key, std::int64_t value)
{
    return write(key, encode(QLatin1Char('i'), QString::number(static_cast<qlonglong>(value))));
}

bool Preferences::setDouble(const QString &key, double value)
{
    // 17 significant digits bring a double back exactly: 0.1 is written as 0.10000000000000001 and
    // parses to the same value.
    return write(key, encode(QLatin1Char('d'), QString::number(value, 'g', 17)));
}

bool Preferences::setBool(const QString &key, bool value)
{
    return write(key, encode(QLatin1Char('b'), value ? QStringLiteral("1") : QStringLiteral("0")));
}

bool Preferences::remove(const QString &key)
{
    m_settings->remove(flatKey(key));
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

void Preferences::reload() { m_settings->sync(); }

} // namespace tessalor
