#pragma once
// What the account service counts for /metrics: requests by route and status, their latency,
// database errors and failed sign-ins. Routes are the API's shapes ("/collections/{name}/records/{id}"),
// never a record id, an e-mail or anything else that would name a player.

#include "ops/metrics_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>

namespace tessalor::accounts {

// The route a request's path segments (below the API root) belong to.
QString routeOf(const QList<QString> &segments);

class ServiceMetrics {
public:
    void request(const QString &route, int status, double seconds);
    // A request answered 500: the database (or, rarely, the password hashing) failed.
    void databaseError() { ++m_databaseErrors; }
    void signInFailure() { ++m_signInFailures; }

    // The Prometheus text, with the gauges given by the service.
    QByteArray text(std::int64_t openConnections, std::int64_t refusedConnections, std::int64_t inFlight, bool ready) const;

    std::int64_t databaseErrors() const { return m_databaseErrors; }

private:
    std::map<std::pair<QString, int>, std::int64_t> m_requests;
    Histogram m_latency{{0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5}};
    std::int64_t m_databaseErrors = 0;
    std::int64_t m_signInFailures = 0;
};

} // namespace tessalor::accounts
