#pragma once
// The filter and sort language of the collections, turned into SQL with bound values.
//
//   filter  := or
//   or      := and ( "||" and )*
//   and     := primary ( "&&" primary )*
//   primary := "(" or ")" | field op value
//   op      := "=" | "!=" | ">" | ">=" | "<" | "<=" | "~" | "!~"
//   value   := "text" | 'text' | number | true | false
//
// `~` means "contains": for a text field, the text (letters compared without case); for a list,
// the exact id as one element. Field names are looked up in the collection's table and written
// into the SQL from there; every value is bound. Whatever a request puts in a filter or a sort
// therefore only chooses among columns and values, and never changes the statement's shape.

#include "accounts/collections.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace tessalor::accounts {

enum class SqlDialect { sqlite, postgres };

struct SqlFragment {
    QString sql;        // with "?" placeholders
    QVariantList binds; // in placeholder order
};

// Limits that keep a hostile filter cheap to refuse.
inline constexpr int kMaxFilterLength = 4096;
inline constexpr int kMaxFilterDepth = 16;
inline constexpr int kMaxFilterTerms = 64;

struct QueryError {
    QString message; // a sentence for the {"error": …} answer
};

// `caller` is the signed-in user's id, or "" for an anonymous request: conditions on fields
// only the owner may read hold only on the caller's own records.
// An empty filter gives "1 = 1".
std::optional<SqlFragment> compileFilter(const QString &filter, const Collection &collection,
                                         SqlDialect dialect, const QString &caller,
                                         QueryError *error);

// "-wins,kills": comma list of fields, "-" for descending, "+" or nothing for ascending.
// Gives the ORDER BY list (without the keywords), always ending with the record id so that pages
// are stable. Fields only the owner may read cannot be sorted by.
std::optional<QString> compileSort(const QString &sort, const Collection &collection,
                                   QueryError *error);

// A column name as SQL writes it: "name" with double quotes. Only for names from the tables.
QString quoted(const QString &column);

} // namespace tessalor::accounts
