#pragma once
// What a server tells its service manager (systemd's Type=notify, through libsystemd; nothing
// happens when no manager listens), and the descriptor limit it runs with.

#include <QString>

#include <cstdint>

namespace tessalor {

// READY=1 with a STATUS line.
void notifyReady(const QString &status);
// STOPPING=1.
void notifyStopping();
// RELOADING=1 then READY=1 again once done.
void notifyReloading();

struct DescriptorLimit {
    std::int64_t soft = 0; // in force after the call
    std::int64_t hard = 0;
};
// Raises the soft limit on open descriptors to the hard limit and answers both.
DescriptorLimit raiseDescriptorLimit();
// Descriptors in use by this process now (-1 when they cannot be counted).
std::int64_t openDescriptors();

} // namespace tessalor
