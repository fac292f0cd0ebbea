#include "VxPageDispatch.h"

#include "VxPageRequest.h"

QString VxPageDispatch::ProcessContentPage(const QString &op, VxPageRequest &request)
{
    Q_UNUSED(request);
    Q_UNUSED(op);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>Corvello</title></head><body><p>Corvello</p></body></html>");
}
