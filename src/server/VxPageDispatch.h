#pragma once

#include <QString>

struct VxPageRequest;

// Turns a request's operation into the complete reply body: chooses the page
// and runs the placeholder pass over it. Errors (a missing parameter, no page
// generator yet, a failing page source) pass to the caller, which answers
// with the none-available page; an unknown operation gets that page as its
// normal answer.
class VxPageDispatch
{
public:
    static QString ProcessContentPage(const QString &op, VxPageRequest &request);
};
