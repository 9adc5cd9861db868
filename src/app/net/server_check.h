#pragma once
// Whether a server address answers, and if not what failed: the name was not found, the
// connection was refused, nothing answered in time, or the secure (TLS) handshake failed. Used
// by the settings' server addresses and by "Join by address", which say it under the field.
//
// The check opens a TCP connection to the address's host and port and, for "wss://" and
// "https://", completes the TLS handshake with the system's certificate checks; it sends nothing
// else. Names under ".invalid" never resolve and are answered at once without asking a resolver.

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>

namespace tessalor {

enum class ServerProblem { none, badAddress, nameNotFound, refused, noAnswer, tls };

struct ServerCheck {
    ServerProblem problem = ServerProblem::badAddress;
    QString host;       // the host tried ("" for an address without one)
    std::uint16_t port = 0;
    QString detail;     // what the TLS layer said
    bool ok() const { return problem == ServerProblem::none; }
};

// "play.example.org:9443", the host and port the check tried.
QString checkedAddress(const ServerCheck &check);
// The sentence under a checked field, naming the host: "No answer from play.example.org:9443".
QString describe(const ServerCheck &check);

// Checks `url` (ws, wss, http or https; the default port of its scheme when it names none),
// giving up after `limit` with noAnswer.
QCoro::Task<ServerCheck> checkServer(QString url, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace tessalor
