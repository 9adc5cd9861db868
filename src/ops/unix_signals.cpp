/*
 * Turns SIGTERM, SIGINT and SIGHUP into Qt signals. The handler writes the signal number as one
 * byte to a socket pair, and a notifier on the other end reads it from the event loop, where
 * ordinary code may run. The pair is shared by the whole process.
 */
#include "ops/unix_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessalor {

namespace {

// The handler writes to [0] and the notifier reads from [1]; -1 means not open.
int g_pair[2] = {-1, -1};

extern "C" void onUnixSignal(int number)
{
    // The interrupted code may be about to check errno, which write() can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe: one write to a non-blocking socket; a full pair drops the byte, and a
    // signal already pending is enough.
    [[maybe_unused]] const ssize_t n = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

} // namespace

UnixSignals::UnixSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignals::_onReadable);
    // Handlers go in last, once the pair they write to exists.
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

UnixSignals::~UnixSignals()
{
    // Default actions come back before the descriptors are closed, so a late signal cannot write
    // to a closed or reused one.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : g_pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void UnixSignals::_onReadable()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    // Drains the socket; being non-blocking, it ends the loop with -1 once empty.
    while ((n = ::read(g_pair[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == SIGHUP)
                emit reloadRequested();
            else
                emit stopRequested(bytes[i]);
        }
    }
}

} // namespace tessalor
