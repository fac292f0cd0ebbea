#pragma once

#include "core/Dictionary.h"

#include <QString>

// What the page dispatch needs of a portlet (the board, the task list): one
// answer per request, chosen by the parameters it is given. An error raised
// inside reaches the caller.
class VxPagePortlet
{
public:
    virtual ~VxPagePortlet() = default;
    virtual QString HandleRequest(const Dictionary &parameters) = 0;
};
