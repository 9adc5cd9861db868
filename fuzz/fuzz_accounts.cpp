// What the account service reads from a request before it touches its store: the query string,
// the filter and sort languages turned into SQL, and the JSON body. The input's first line is the
// query string (its "filter" and "sort" members are compiled for every collection, as anonymous
// and as a signed-in caller, in both SQL dialects); the rest is the body.
#include "accounts/http_server.h"
#include "accounts/query.h"
#include "accounts/service_replies.h"

#include <cstdint>

using namespace tessalor::accounts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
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
