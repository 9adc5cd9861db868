/*
 * Reports service state through sd_notify and manages the process's descriptor limit. The
 * notifications ignore the call's result, so a missing service manager changes nothing for the
 * caller.
 */
#include "ops/service_notify.h"

#include <QDir>

#include <sys/resource.h>
#include <systemd/sd-daemon.h>

namespace tessalor {

void notifyReady(const QString &status)
{
    const QByteArray text = "READY=1\nSTATUS=" + status.toUtf8();
    sd_notify(0, text.constData());
}

void notifyStopping()
{
    sd_notify(0, "STOPPING=1");
}

void notifyReloading()
{
    sd_notify(0, "RELOADING=1");
}

DescriptorLimit raiseDescriptorLimit()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // `limit` changes only when the call succeeds, so the answer is what is really in force.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const auto clip = [](rlim_t v) {
        // RLIM_INFINITY would not fit the signed result, so it is reported as 2^30, or 1073741824.
        return v == RLIM_INFINITY ? std::int64_t{1} << 30 : static_cast<std::int64_t>(v);
    };
    return {clip(limit.rlim_cur), clip(limit.rlim_max)};
}

std::int64_t openDescriptors()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    if (!fds.exists())
        return -1;
    return static_cast<std::int64_t>(fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace tessalor
