// The account client's reading of the service's answers: the status and body of a response turned
// into a result or the player's error sentence, then the records a result may hold (profiles,
// league rows, reports) decoded and the league figures computed as the screens show them.
// The first input byte picks the status, the rest is the body.
#include "app/net/corvalen.h"
#include "app/net/corvalen_internal.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace {

using namespace tessalor;

constexpr std::array<int, 8> kStatuses{200, 201, 204, 299, 400, 401, 404, 500};

void readRecords(const Json &list)
{
    for (const Json &record : list) {
        try {
            (void)Profile::fromJson(record);
        } catch (const RecordFormatError &) {
        }
        try {
            const LeagueStats row = LeagueStats::fromJson(record);
            (void)formatCompact(row.score());
            (void)formatCompact(row.wins);
            (void)formatPlaytime(row.duration);
        } catch (const RecordFormatError &) {
        }
        try {
            (void)PlayerReport::fromJson(record);
        } catch (const RecordFormatError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int status = kStatuses[data[0] % kStatuses.size()];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    Json answer;
    try {
        answer = corvalen_detail::interpretAnswer(status, body);
    } catch (const CorvalenException &e) {
        (void)e.message().size();
        return 0;
    }
    if (const Json *list = corvalen_detail::member(answer, "items"); list && list->is_array())
        readRecords(*list);
    readRecords(Json::array({answer}));
    if (const Json *expand = corvalen_detail::member(answer, "expand"))
        if (const Json *friends = corvalen_detail::member(*expand, "friends"); friends && friends->is_array())
            readRecords(*friends);
    if (const Json *data = corvalen_detail::member(answer, "data"))
        (void)relationIds(*data);
    return 0;
}
