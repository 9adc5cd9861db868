/*
 * Reads one HTTP/1.x request at a time from chunks of any size. Each chunk passes a strict byte
 * scanner until the head ends, and then goes whole to http_parser, which collects headers and body
 * through callbacks. Both work on one State, where the first fault sticks and ends the reading. A
 * finished request pauses the parser, and feed() reports how much it used, so the caller must call
 * reset() before offering the rest.
 */
#include "core/http_request_reader.h"

#include <http_parser.h>

#include <cctype>
#include <cstring>
#include <limits>

namespace tessalor {

namespace {

// strchr also finds the terminating NUL, so this relies on scanByte() having refused control
// characters first.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Bytes above 0x7F are refused whether char is signed or not: they compare either below 0x20 or
// above 0x7F.
bool isTargetChar(char c) { return c > 0x20 && c < 0x7F; }

} // namespace

// Compares exactly, so ask with a lower-case name: headersComplete() has lowered the stored ones.
// The first of several equal names wins, and a missing header looks the same as an empty one.
QByteArray HttpRequestHead::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key == name)
            return value;
    return {};
}

// The parser holds a pointer back to this object, so it must stay at one address; the reader keeps
// it on the heap.
struct HttpRequestReader::State {
    Limits limits;
    http_parser parser{};
    http_parser_settings settings{};
    HttpRequestHead request;
    Status status = Status::needMore;
    Fault fault = Fault::none;
    qint64 fed = 0;

    // The strict reading of the head, byte by byte, ahead of the parser.
    struct Scan {
        bool done = false;
        bool pendingCr = false;
        bool inRequestLine = true;
        bool atLineStart = true;
        bool inName = true;
        int nameLength = 0;
        int bytes = 0;
        QByteArray requestLine;
    } scan;
    // Tells a new header from the next piece of the current one. A name split between chunks
    // arrives as "Ho" and "st" with no value between, so both go into one entry.
    bool lastWasValue = false;

    explicit State(Limits l) : limits(l)
    {
        settings.on_header_field = [](http_parser *p, const char *at, size_t length) {
            auto *s = static_cast<State *>(p->data);
            if (s->lastWasValue || s->request.headers.isEmpty())
                s->request.headers.emplaceBack();
            s->lastWasValue = false;
            s->request.headers.last().first.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        settings.on_header_value = [](http_parser *p, const char *at, size_t length) {
            auto *s = static_cast<State *>(p->data);
            s->lastWasValue = true;
            s->request.headers.last().second.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        settings.on_headers_complete = [](http_parser *p) {
            // Any result other than 0, 1 or 2 makes http_parser stop with an error, so no body is
            // read after a refused head.
            return static_cast<State *>(p->data)->headersComplete() ? 0 : -1;
        };
        settings.on_body = [](http_parser *p, const char *at, size_t length) {
            static_cast<State *>(p->data)->request.body.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        settings.on_message_complete = [](http_parser *p) {
            auto *s = static_cast<State *>(p->data);
            s->status = Status::complete;
            s->request.keepAlive = http_should_keep_alive(p) != 0 && p->upgrade == 0;
            http_parser_pause(p, 1); // one request at a time: the rest waits for reset()
            return 0;
        };
        reset();
    }

    // Also clears the pause set at the end of the previous request; limits and callbacks stay.
    void reset()
    {
        http_parser_init(&parser, HTTP_REQUEST);
        parser.data = this;
        request = {};
        status = Status::needMore;
        fault = Fault::none;
        fed = 0;
        scan = {};
        lastWasValue = false;
    }

    // Keeps the first fault, and returns false so that a check can fail and leave in one
    // statement.
    bool fail(Fault f)
    {
        if (fault == Fault::none)
            fault = f;
        status = Status::failed;
        return false;
    }

    bool headersComplete()
    {
        int hosts = 0;
        for (auto &[name, value] : request.headers) {
            name = name.toLower();
            value = value.trimmed();
            if (name == "host")
                ++hosts;
            else if (name == "transfer-encoding")
                return fail(Fault::lengthRequired);
        }
        // HTTP/1.1 needs exactly one Host; HTTP/1.0 may leave it out but not repeat it.
        if (hosts > 1 || (request.versionMinor == 1 && hosts == 0))
            return fail(Fault::malformed);
        // The largest value is http_parser's mark for "no Content-Length", not a size, and must
        // not count as too large.
        if (parser.content_length != std::numeric_limits<decltype(parser.content_length)>::max() &&
            parser.content_length > static_cast<quint64>(limits.maxBodyBytes))
            return fail(Fault::bodyTooLarge);
        return true;
    }

    bool requestLineDone()
    {
        // A doubled space yields an empty fourth part and so fails the count of three.
        const QList<QByteArray> parts = scan.requestLine.split(' ');
        if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
            return fail(Fault::malformed);
        for (const char c : parts[0])
            if (!isTokenChar(c))
                return fail(Fault::malformed);
        for (const char c : parts[1])
            if (!isTargetChar(c))
                return fail(Fault::malformed);
        const QByteArray &version = parts[2];
        if (version == "HTTP/1.1" || version == "HTTP/1.0") {
            // Method and target are taken here because no parser callback collects them.
            request.method = parts[0];
            request.target = parts[1];
            request.versionMinor = version.back() - '0';
            return true;
        }
        // Separates an unsupported version from nonsense: "HTTP/2.0" gives 505, while "HTTP/1.10"
        // has nine characters and gives 400.
        const bool wellFormed = version.size() == 8 && version.startsWith("HTTP/") && version[6] == '.' &&
                                std::isdigit(static_cast<unsigned char>(version[5])) &&
                                std::isdigit(static_cast<unsigned char>(version[7]));
        return fail(wellFormed ? Fault::version : Fault::malformed);
    }

    bool endOfLine()
    {
        if (scan.inRequestLine) {
            if (scan.requestLine.isEmpty())
                return true; // an empty line before a request is allowed (a stray CR LF after a body)
            scan.inRequestLine = false;
            scan.atLineStart = true;
            return requestLineDone();
        }
        // Still at the line start means no byte came since the last line end. After "Host: a" the
        // flag is false, so that CR LF only prepares the next line.
        if (scan.atLineStart) {
            scan.done = true; // the empty line that ends the head
            return true;
        }
        if (scan.inName)
            return fail(Fault::malformed); // a header line without a colon
        scan.atLineStart = true;
        scan.inName = true;
        return true;
    }

    bool scanByte(char c)
    {
        // The limit covers the request line, headers, line ends and leading empty lines; a head of
        // exactly maxHeadBytes passes.
        if (++scan.bytes > limits.maxHeadBytes)
            return fail(Fault::headTooLarge);
        if (scan.pendingCr) {
            scan.pendingCr = false;
            if (c != '\n')
                return fail(Fault::malformed); // a bare CR
            return endOfLine();
        }
        if (c == '\r') {
            scan.pendingCr = true;
            return true;
        }
        // The cast lets bytes from 0x80 up through in header values; as signed chars they would be
        // negative and count as control characters.
        if (c == '\n' || (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            return fail(Fault::malformed); // a bare LF or a control character
        if (scan.inRequestLine) {
            scan.requestLine.append(c);
            return true;
        }
        if (scan.atLineStart) {
            if (c == ' ' || c == '\t')
                return fail(Fault::malformed); // a folded line
            scan.atLineStart = false;
            scan.inName = true;
            scan.nameLength = 0;
        }
        if (!scan.inName)
            return true;
        if (c == ':') {
            if (scan.nameLength == 0)
                return fail(Fault::malformed);
            scan.inName = false;
            return true;
        }
        if (!isTokenChar(c))
            return fail(Fault::malformed); // white space before the colon among them
        ++scan.nameLength;
        return true;
    }
};

HttpRequestReader::HttpRequestReader(Limits limits) : m_state(std::make_unique<State>(limits)) {}

HttpRequestReader::~HttpRequestReader() = default;

qsizetype HttpRequestReader::feed(QByteArrayView data)
{
    State &s = *m_state;
    // An empty chunk must not reach http_parser, which takes length zero as the end of the stream.
    if (s.status != Status::needMore || data.isEmpty())
        return 0;
    // Scanning stops at the end of the head, so body bytes may hold anything. On a fault the
    // parser never sees this chunk, and all of it counts as used.
    for (qsizetype i = 0; i < data.size() && !s.scan.done; ++i)
        if (!s.scanByte(data[i]))
            return data.size();
    const size_t taken = http_parser_execute(&s.parser, &s.settings, data.data(), static_cast<size_t>(data.size()));
    s.fed += static_cast<qint64>(taken);
    // Must come before the error check, since the pause after a complete message is itself
    // reported as a parser error.
    if (s.status == Status::complete)
        return static_cast<qsizetype>(taken);
    // A callback has already set the precise fault.
    if (s.status == Status::failed)
        return data.size();
    if (HTTP_PARSER_ERRNO(&s.parser) != HPE_OK) {
        s.fail(Fault::malformed);
        return data.size();
    }
    return static_cast<qsizetype>(taken);
}

HttpRequestReader::Status HttpRequestReader::status() const { return m_state->status; }

HttpRequestReader::Fault HttpRequestReader::fault() const { return m_state->fault; }

const HttpRequestHead &HttpRequestReader::request() const { return m_state->request; }

void HttpRequestReader::reset()
{
    // A failed reader stays failed, because after a fault the start of the next request is
    // unknown.
    if (m_state->status != Status::failed)
        m_state->reset();
}

// Scanned bytes count too, so a head refused in its first chunk, before the parser ran, has still
// started.
bool HttpRequestReader::started() const { return m_state->fed > 0 || m_state->scan.bytes > 0; }

int HttpRequestReader::statusFor(Fault fault)
{
    switch (fault) {
    case Fault::headTooLarge: return 431;
    case Fault::bodyTooLarge: return 413;
    case Fault::lengthRequired: return 411;
    case Fault::version: return 505;
    default: return 400;
    }
}

} // namespace tessalor
