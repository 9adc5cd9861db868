/*
 * Holds the fixed description of the collections and answers lookups by name or id from it. The
 * tables are built on first use and never change afterwards, so the pointers and references handed
 * out stay valid until the program's static data is destroyed. Lookups are linear scans with
 * exact, case-sensitive comparison.
 */
#include "accounts/collections.h"

namespace tessalor::accounts {

namespace {

const QList<Field> &systemFields()
{
    static const QList<Field> fields = {
        {QStringLiteral("id"), FieldKind::text, false},
        {QStringLiteral("_owner"), FieldKind::text, false},
        {QStringLiteral("created"), FieldKind::text, false},
        {QStringLiteral("updated"), FieldKind::text, false},
    };
    return fields;
}

// These helpers make fields that everyone may read; owner-only fields and other kinds are spelled
// out in the table.
Field text(const char *name) { return {QString::fromLatin1(name), FieldKind::text, false}; }
Field number(const char *name) { return {QString::fromLatin1(name), FieldKind::number, false}; }

const QList<Collection> &all()
{
    static const QList<Collection> collections = {
        {CollectionId::profiles,
         QStringLiteral("profiles"),
         {text("display_name"),
          text("avatar_url"),
          {QStringLiteral("friends"), FieldKind::list, false},
          {QStringLiteral("blocked"), FieldKind::list, true},
          {QStringLiteral("always_ally"), FieldKind::list, true},
          number("wins"),
          number("games"),
          number("kills"),
          number("hexes"),
          number("duration")}},
        {CollectionId::stats,
         QStringLiteral("stats"),
         {text("player"), text("league"), number("wins"), number("games"), number("kills"),
          number("kill_score"), number("hexes"), number("duration")}},
        {CollectionId::reports,
         QStringLiteral("reports"),
         {text("about"),
          text("by_name"),
          text("about_name"),
          text("reason"),
          text("room"),
          text("module"),
          text("context"),
          text("at"),
          {QStringLiteral("handled"), FieldKind::boolean, false},
          text("note")}},
    };
    return collections;
}

} // namespace

const Field *Collection::field(const QString &name) const
{
    // The shared fields are searched first, so a collection field with one of their names would
    // never be found.
    for (const Field &f : systemFields())
        if (f.name == name)
            return &f;
    for (const Field &f : fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const Collection *collectionNamed(const QString &name)
{
    for (const Collection &c : all())
        if (c.name == name)
            return &c;
    return nullptr;
}

const Collection &collection(CollectionId id)
{
    for (const Collection &c : all())
        if (c.id == id)
            return c;
    // Each CollectionId needs an entry in the table: reaching this point is undefined behaviour,
    // not a reported error.
    Q_UNREACHABLE();
}

bool isRecordId(const QString &id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    // Compared by code unit rather than with QChar::isLetter, which would also accept letters
    // outside ASCII. Refusing "|" matters to list fields, where it separates the ids: "a|b" fails
    // here at its second character instead of being read back as two ids.
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace tessalor::accounts
