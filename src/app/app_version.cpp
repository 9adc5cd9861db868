/*
 * Joins version and build number into the displayed text; an empty version gives an empty result
 * even when a build number is set.
 */
#include "app/app_version.h"

#include "app_version_build.h"

namespace tessalor {

QString versionText(const QString &version, const QString &build)
{
    if (version.isEmpty())
        return {};
    return build.isEmpty() ? version : version + QLatin1Char('+') + build;
}

const QString &appVersion()
{
    static const QString text = versionText(QStringLiteral(TESSALOR_VERSION), QStringLiteral(TESSALOR_BUILD));
    return text;
}

} // namespace tessalor
