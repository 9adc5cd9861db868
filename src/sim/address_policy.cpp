/*
 * Decides from the text of a host or URL alone whether it may be used. The two public URL checks
 * pass their pair of schemes to secureOrLoopback, which consults isLoopbackHost for the plain
 * scheme. That function tries the name, then IPv4, then IPv6; the parsers return nullopt for what
 * they can't read, and such a host counts as another computer. No state is kept, so calls may come
 * in any order.
 */
#include "sim/address_policy.h"

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tessalor {

namespace {

// A decimal number of 1 to 3 digits up to 255.
std::optional<std::uint8_t> octet(QStringView part)
{
    // The length limit keeps n at 999 or less, so the sum below can't overflow.
    if (part.isEmpty() || part.size() > 3)
        return std::nullopt;
    int n = 0;
    for (const QChar c : part) {
        // Compares with ASCII digits, because QChar::isDigit would also accept digits of other
        // scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
    }
    if (n > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(n);
}

// Dotted-decimal IPv4, exactly four parts.
std::optional<std::array<std::uint8_t, 4>> ipv4(QStringView text)
{
    std::array<std::uint8_t, 4> out{};
    std::size_t i = 0;
    for (const QStringView part : text.split(QLatin1Char('.'))) {
        const auto n = octet(part);
        // The size test stops a fifth part before it is written; an empty part, as in "127..1",
        // already fails in octet.
        if (!n || i == out.size())
            return std::nullopt;
        out[i++] = *n;
    }
    if (i != out.size())
        return std::nullopt;
    return out;
}

// A group of 1 to 4 hex digits.
std::optional<std::uint16_t> hexGroup(QStringView part)
{
    // Four hex digits reach at most ffff, which fits the 16-bit result.
    if (part.isEmpty() || part.size() > 4)
        return std::nullopt;
    bool ok = false;
    const uint n = part.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

// Groups of one side of "::"; a dotted IPv4 tail (only allowed last) fills two groups.
bool appendGroups(QStringView text, bool mayEndInIpv4, std::array<std::uint16_t, 8> &groups, std::size_t &count)
{
    // One side of "::" may be empty: "::1" has no groups on the left.
    if (text.isEmpty())
        return true;
    const auto parts = text.split(QLatin1Char(':'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        if (mayEndInIpv4 && i == parts.size() - 1 && part.contains(QLatin1Char('.'))) {
            const auto v4 = ipv4(part);
            if (!v4 || count + 2 > groups.size())
                return false;
            groups[count++] = static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]);
            groups[count++] = static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]);
            continue;
        }
        const auto g = hexGroup(part);
        if (!g || count == groups.size())
            return false;
        groups[count++] = *g;
    }
    return true;
}

// Without "::" exactly eight groups are needed. With it, both sides are parsed separately and the
// zeros between them are filled in.
std::optional<std::array<std::uint16_t, 8>> ipv6(QStringView text)
{
    std::array<std::uint16_t, 8> head{};
    std::array<std::uint16_t, 8> tail{};
    std::size_t headCount = 0;
    std::size_t tailCount = 0;
    const qsizetype gap = text.indexOf(QLatin1String("::"));
    if (gap < 0) {
        if (!appendGroups(text, true, head, headCount) || headCount != head.size())
            return std::nullopt;
        return head;
    }
    const QStringView after = text.mid(gap + 2);
    if (after.contains(QLatin1String("::")))
        return std::nullopt;
    // At most seven written groups, because "::" stands for at least one group of zeros.
    if (!appendGroups(text.left(gap), false, head, headCount) || !appendGroups(after, true, tail, tailCount)
        || headCount + tailCount > 7)
        return std::nullopt;
    std::array<std::uint16_t, 8> out{};
    for (std::size_t i = 0; i < headCount; ++i)
        out[i] = head[i];
    for (std::size_t i = 0; i < tailCount; ++i)
        out[out.size() - tailCount + i] = tail[i];
    return out;
}

bool secureOrLoopback(const QUrl &url, QLatin1StringView secure, QLatin1StringView plain)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == secure)
        return true;
    return scheme == plain && isLoopbackHost(url.host());
}

} // namespace

bool isLoopbackHost(QStringView host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.compare(QLatin1String("localhost."), Qt::CaseInsensitive) == 0)
        return true;
    if (const auto v4 = ipv4(host))
        return (*v4)[0] == 127;
    if (!host.contains(QLatin1Char(':')))
        return false;
    const auto v6 = ipv6(host);
    if (!v6)
        return false;
    const auto &g = *v6;
    const bool zeroHead = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0;
    if (zeroHead && g[5] == 0 && g[6] == 0 && g[7] == 1)
        return true;                                  // ::1
    // The high byte of group 6 is the first IPv4 octet: 0x7f00 >> 8 is 127.
    return zeroHead && g[5] == 0xffff && g[6] >> 8 == 127; // ::ffff:127.x.y.z
}

bool httpsOrLoopback(const QUrl &url)
{
    return secureOrLoopback(url, QLatin1StringView("https"), QLatin1StringView("http"));
}

bool wssOrLoopback(const QUrl &url)
{
    return secureOrLoopback(url, QLatin1StringView("wss"), QLatin1StringView("ws"));
}

} // namespace tessalor
