#pragma once

#include <QVariant>

// A client of the timer notification center.
class VxActionDelegate
{
public:
    virtual ~VxActionDelegate() = default;
    virtual void PerformAction(const QVariant &argument) = 0;
};
