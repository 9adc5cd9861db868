/*
 * Runs libhttp-parser over a buffer and collects the request head through its callbacks. The
 * callbacks share one Reader, reached through the parser's data pointer, and append because a
 * token may arrive in pieces. Parsing stops at the end of the head. Nothing is kept between calls,
 * so an incomplete head is parsed again from its first byte.
 */
#include "ops/http_head.h"

#include <http_parser.h>

namespace tessalor {

namespace {

struct Reader {
    HttpHead head;
    QByteArray name;
    QByteArray value;
    bool inValue = false;

    void flushField()
    {
        if (!name.isEmpty())
            head.fields.emplace_back(name.toLower(), value.trimmed());
        name.clear();
        value.clear();
        inValue = false;
    }
};

Reader *readerOf(http_parser *p)
{
    return static_cast<Reader *>(p->data);
}

int onUrl(http_parser *p, const char *at, size_t length)
{
    readerOf(p)->head.target.append(at, static_cast<qsizetype>(length));
    return 0;
}

int onField(http_parser *p, const char *at, size_t length)
{
    Reader *r = readerOf(p);
    // A name piece after a value means the previous field is finished; otherwise it continues the
    // current name.
    if (r->inValue)
        r->flushField();
    r->name.append(at, static_cast<qsizetype>(length));
    return 0;
}

int onValue(http_parser *p, const char *at, size_t length)
{
    Reader *r = readerOf(p);
    r->inValue = true;
    r->value.append(at, static_cast<qsizetype>(length));
    return 0;
}

int onHeadersComplete(http_parser *p)
{
    Reader *r = readerOf(p);
    // No further name follows the last field, so it has to be stored here.
    r->flushField();
    r->head.complete = true;
    r->head.method = http_method_str(static_cast<http_method>(p->method));
    // Stop here: whatever follows the head is not this reader's business.
    return 2;
}

} // namespace

QByteArray HttpHead::field(const QByteArray &name) const
{
    // Names are stored lower-cased and compared exactly, so a name passed with capitals finds
    // nothing.
    for (const auto &[n, v] : fields)
        if (n == name)
            return v;
    return {};
}

QByteArray HttpHead::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

bool HttpHead::isUpgrade() const
{
    // Either header is enough, and a list such as "keep-alive, Upgrade" matches too.
    return field("upgrade").toLower().contains("websocket") || field("connection").toLower().contains("upgrade");
}

HttpHead parseHttpHead(const QByteArray &bytes)
{
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    settings.on_url = onUrl;
    settings.on_header_field = onField;
    settings.on_header_value = onValue;
    settings.on_headers_complete = onHeadersComplete;
    http_parser parser;
    http_parser_init(&parser, HTTP_REQUEST);
    Reader reader;
    parser.data = &reader;
    const size_t used = http_parser_execute(&parser, &settings, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (reader.head.complete) {
        // The parser stopped right after the head, so the bytes from this offset on are still the
        // caller's to handle.
        reader.head.length = static_cast<qsizetype>(used);
        return reader.head;
    }
    // Without an error the head is merely unfinished: `complete` and `bad` both stay false.
    if (HTTP_PARSER_ERRNO(&parser) != HPE_OK)
        reader.head.bad = true;
    return reader.head;
}

} // namespace tessalor
