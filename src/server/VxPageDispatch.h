#pragma once

#include <QString>

struct VxPageRequest;

// Turns a request's operation into the complete reply body: chooses the page
// and runs the placeholder pass over it.
class VxPageDispatch
{
public:
    static QString ProcessContentPage(const QString &op, VxPageRequest &request);
};
