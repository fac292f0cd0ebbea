/*
 * Answers questions about one parsed request from its stored fields, target and body. Field
 * lookups scan the field list in order, so the first of repeated fields wins. Parse counts
 * parameters in ParameterText, so its choice between query and body also decides which text the
 * parameter limit applies to.
 */
#include "VxHTTPRequest.h"

#include "VxHTTPRequestParser.h"

QByteArray VxHTTPRequest::Field(QByteArrayView name) const
{
    for (const auto &f : fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return f.second;
    return QByteArray();
}

bool VxHTTPRequest::HasField(QByteArrayView name) const
{
    for (const auto &f : fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray VxHTTPRequest::Query() const
{
    // Example: "/qel?op=a?x=1" gives "op=a"; a target "/qel?" gives an empty text.
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return QByteArray();
    const qsizetype end = target.indexOf('?', q + 1);
    return target.mid(q + 1, end < 0 ? -1 : end - q - 1);
}

bool VxHTTPRequest::WantsKeepAlive() const
{
    // The default follows the version alone: anything other than exactly "HTTP/1.0" starts as
    // keep-alive, and the tokens of every Connection field can then change it.
    bool keep = version != "HTTP/1.0";
    for (const auto &f : fields) {
        if (f.first.compare("Connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &token : f.second.split(',')) {
            const QByteArray t = token.trimmed();
            // A close token ends the search at once, so "keep-alive, close" gives false even
            // though keep-alive came first.
            if (t.compare("close", Qt::CaseInsensitive) == 0)
                return false;
            if (t.compare("keep-alive", Qt::CaseInsensitive) == 0)
                keep = true;
        }
    }
    return keep;
}

bool VxHTTPRequest::HasFormBody() const
{
    return !body.isEmpty() && VxHTTPRequestParser::IsFormContentType(Field("Content-Type"));
}

QByteArray VxHTTPRequest::ParameterText() const
{
    // A body that is not form data yields no parameters and the query is then ignored: a JSON POST
    // to "/qel?op=x" gives an empty text.
    if (body.isEmpty())
        return Query();
    return HasFormBody() ? body : QByteArray();
}
