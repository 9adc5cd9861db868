/*
 * Maps request paths to a small fixed set of route labels, counts requests by label and status,
 * and writes the figures as Prometheus text. request() counts under the route it is given, which
 * routeOf() is there to supply, and text() prints the stored counters together with the gauges
 * passed in for that moment. Since routeOf() has a fixed set of results, the number of time series
 * does not grow with the records or names asked for.
 */
#include "accounts/service_metrics.h"

namespace tessalor::accounts {

QString routeOf(const QList<QString> &s)
{
    // A path that is too short reads as an empty segment and matches no name below, so no length
    // check is needed first.
    const auto at = [&s](qsizetype i) { return i < s.size() ? s[i] : QString(); };
    if (at(0) == QLatin1String("auth")) {
        const QString what = at(1);
        if (what == QLatin1String("register") || what == QLatin1String("login") || what == QLatin1String("me")
            || what == QLatin1String("logout"))
            return QStringLiteral("/auth/") + what;
        if (what == QLatin1String("oauth"))
            return QStringLiteral("/auth/oauth");
        return QStringLiteral("/auth/other");
    }
    if (at(0) == QLatin1String("collections")) {
        // The count must match exactly, since a longer path is another address.
        // /collections/scores/records/7 has four segments and becomes the {id} shape, without its
        // values.
        if (s.size() == 3 && at(2) == QLatin1String("records"))
            return QStringLiteral("/collections/{name}/records");
        if (s.size() == 4 && at(2) == QLatin1String("records"))
            return QStringLiteral("/collections/{name}/records/{id}");
        return QStringLiteral("/collections/other");
    }
    return QStringLiteral("other");
}

void ServiceMetrics::request(const QString &route, int status, double seconds)
{
    ++m_requests[{route, status}];
    // One histogram covers all routes and statuses, so a latency cannot be traced back to a route.
    m_latency.observe(seconds);
}

QByteArray ServiceMetrics::text(std::int64_t openConnections, std::int64_t refusedConnections, std::int64_t inFlight,
                                 bool ready) const
{
    MetricsText m;
    m.family("tessalor_accounts_ready", "gauge", "1 while the service takes requests.");
    m.sample("tessalor_accounts_ready", ready ? 1 : 0);
    m.family("tessalor_accounts_connections", "gauge", "Open HTTP connections.");
    m.sample("tessalor_accounts_connections", static_cast<double>(openConnections));
    m.family("tessalor_accounts_connections_refused_total", "counter",
             "Connections refused: too many from one address, or the total cap reached.");
    m.sample("tessalor_accounts_connections_refused_total", static_cast<double>(refusedConnections));
    m.family("tessalor_accounts_requests_in_flight", "gauge", "Requests being worked on (a password being hashed, say).");
    m.sample("tessalor_accounts_requests_in_flight", static_cast<double>(inFlight));
    m.family("tessalor_accounts_requests_total", "counter", "Requests answered, by route and status.");
    // A pair of route and status appears only once it has been counted, so a missing sample means
    // no such request so far.
    for (const auto &[key, count] : m_requests)
        m.sample("tessalor_accounts_requests_total", static_cast<double>(count),
                 {{QStringLiteral("route"), key.first}, {QStringLiteral("status"), QString::number(key.second)}});
    m.histogram("tessalor_accounts_request_seconds", "Time from a request's arrival to its answer.", m_latency);
    m.family("tessalor_accounts_database_errors_total", "counter", "Requests that failed on the database (answered 500).");
    m.sample("tessalor_accounts_database_errors_total", static_cast<double>(m_databaseErrors));
    m.family("tessalor_accounts_sign_in_failures_total", "counter", "Sign-ins refused for a wrong e-mail or password.");
    m.sample("tessalor_accounts_sign_in_failures_total", static_cast<double>(m_signInFailures));
    return m.text();
}

} // namespace tessalor::accounts
