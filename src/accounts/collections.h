#pragma once
// The three record collections the game keeps on the account service, as the database and the
// filter language see them: which members exist, of which kind, and who may read them.
//
// Every name that reaches SQL comes from these tables, never from a request: a request names a
// field, and the field is looked up here.

#include <QList>
#include <QString>

namespace tessalor::accounts {

enum class FieldKind {
    text,    // TEXT NOT NULL DEFAULT ''
    number,  // BIGINT NOT NULL DEFAULT 0
    boolean, // INTEGER 0/1
    list,    // ids, stored as "|a|b|" (order and repeats kept); `~` tests membership
};

struct Field {
    QString name;       // member name on the wire and column name in the database
    FieldKind kind;
    bool ownerOnly;     // readable (and filterable) only by the record's owner
};

enum class CollectionId { profiles, stats, reports };

struct Collection {
    CollectionId id;
    QString name; // "profiles", "stats", "reports" (also the table name)
    QList<Field> fields; // without "id", "_owner", "created", "updated"

    // Also knows "id", "_owner", "created" and "updated" (text). nullptr for anything else.
    const Field *field(const QString &name) const;
};

// nullptr for an unknown name.
const Collection *collectionNamed(const QString &name);
const Collection &collection(CollectionId id);

// Ids the service hands out and accepts in lists: 1 to 64 characters of letters, digits, "_"
// and "-". Anything else cannot name a record.
bool isRecordId(const QString &id);

} // namespace tessalor::accounts
