#pragma once
// The game's version string, one for every place that shows it.

#include <QString>

namespace tessalor {

// "1.2.0" and "7" → "1.2.0+7"; an empty build number leaves the version alone.
QString versionText(const QString &version, const QString &build);
// The version this game was built as, computed once per run.
const QString &appVersion();

} // namespace tessalor
