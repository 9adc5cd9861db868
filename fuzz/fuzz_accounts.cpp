// What the account service reads from a request before it touches its store: the query string,
// the filter and sort languages turned into SQL, and the JSON body. The input's first line is the
// query string (its "filter" and "sort" members are compiled for every collection, as anonymous
// and as a signed-in caller, in both SQL dialects); the rest is the body.
//
// The whole input is also read as the byte stream of a connection, by the request reader the
// service and the browser sign-in listener frame requests with (each with its own limits), in
// pieces of a size taken from the first byte: request after request, as a pipelining client
// sends them.
#include "core/http_request_reader.h"
#include "accounts/http_server.h"
#include "accounts/query.h"
#include "accounts/service_replies.h"

#include <cstdint>

using namespace tessalor::accounts;

namespace {

void readStream(const QByteArray &input, tessalor::HttpRequestReader::Limits limits)
{
    using Reader = tessalor::HttpRequestReader;
    Reader reader(limits);
    const qsizetype piece = input.isEmpty() ? 1 : 1 + static_cast<unsigned char>(input[0]) % 64;
    QByteArray pending;
    for (qsizetype at = 0; at < input.size(); at += piece) {
        pending += input.mid(at, piece);
        while (!pending.isEmpty()) {
            pending.remove(0, reader.feed(pending));
            if (reader.status() == Reader::Status::failed)
                return;
            if (reader.status() != Reader::Status::complete)
                break;
            const tessalor::HttpRequestHead &request = reader.request();
            if (request.body.size() > limits.maxBodyBytes)
                __builtin_trap(); // the body cap is the reader's promise
            const qsizetype q = request.target.indexOf('?');
            if (q >= 0)
                (void)parseQuery(request.target.mid(q + 1));
            (void)request.header("host");
            reader.reset();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    readStream(input, {16 * 1024, 64 * 1024}); // the service's limits
    readStream(input, {8 * 1024, 0});          // the sign-in listener's
    const qsizetype cut = input.indexOf('\n');
    const QByteArray query = cut < 0 ? input : input.left(cut);
    const QByteArray body = cut < 0 ? QByteArray() : input.mid(cut + 1);

    QString filter;
    QString sort;
    for (const auto &[name, value] : parseQuery(query)) {
        if (name == QLatin1String("filter"))
            filter = value;
        else if (name == QLatin1String("sort"))
            sort = value;
    }
    for (const CollectionId id : {CollectionId::profiles, CollectionId::stats, CollectionId::reports}) {
        const Collection &c = collection(id);
        for (const SqlDialect dialect : {SqlDialect::sqlite, SqlDialect::postgres})
            for (const QString &caller : {QString(), QStringLiteral("u1")}) {
                QueryError error;
                if (const auto sql = compileFilter(filter, c, dialect, caller, &error))
                    (void)sql->sql.count(QLatin1Char('?'));
            }
        QueryError error;
        (void)compileSort(sort, c, &error);
    }

    if (const auto parsed = replies::objectBody(body))
        (void)parsed->dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}
