// libFuzzer target for the HTTP request parser: any bytes, read the way a
// connection reads them (requests one after another), must give whole
// requests within the limits, a clear refusal, or a wait for more bytes;
// never a crash, a hang or an answer that depends on bytes after a request.
#include "server/VxHTTPRequestParser.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool knownRefusal(int status)
{
    return status == 400 || status == 411 || status == 413 || status == 414 || status == 431 || status == 505;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Small limits now and then, so that the fuzzer reaches them quickly.
    VxHTTPRequestParser::Limits limits;
    if (size > 0 && data[0] % 4 == 0) {
        limits.requestLine = 64;
        limits.headerBytes = 256;
        limits.headerLines = 4;
        limits.bodyBytes = 32;
        limits.parameters = 4;
    }

    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const QByteArrayView rest = bytes.sliced(pos);
        const VxHTTPRequestParser::Result r = VxHTTPRequestParser::Parse(rest, limits);
        if (r.outcome == VxHTTPRequestParser::Outcome::Error) {
            check(knownRefusal(r.status) && !r.reason.isEmpty());
            break;
        }
        if (r.outcome == VxHTTPRequestParser::Outcome::Incomplete) {
            check(r.needed == 0 || r.needed > rest.size());
            break;
        }
        const VxHTTPRequest &req = r.request;
        check(r.used > 0 && r.used <= rest.size());
        check(req.body.size() <= limits.bodyBytes);
        check(req.header.size() <= limits.headerBytes);
        check(req.fields.size() <= limits.headerLines);
        check(!req.method.isEmpty() && !req.target.isEmpty());
        check(VxHTTPRequestParser::ParseParameters(req.ParameterText()).count() <= limits.parameters);

        // The bytes after a request must not change it.
        const VxHTTPRequestParser::Result alone = VxHTTPRequestParser::Parse(rest.first(r.used), limits);
        check(alone.outcome == VxHTTPRequestParser::Outcome::Complete && alone.used == r.used
              && alone.request.header == req.header && alone.request.body == req.body);

        VxHTTPRequestParser::ParseParameters(req.Query());
        VxHTTPRequestParser::ParseParameters(req.body);
        VxHTTPRequestParser::ParseCookies(req);
        VxHTTPRequestParser::BasicCredentials(req);
        VxHTTPRequestParser::IsFormContentType(req.Field("Content-Type"));
        req.WantsKeepAlive();
        pos += r.used;
    }
    return 0;
}
