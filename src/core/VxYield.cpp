#include "VxYield.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {
// Per thread: a serving thread's request never stops the main thread's
// owner-side work from yielding.
thread_local int requestDepth = 0;
}

void VxYield::Yield()
{
    if (requestDepth > 0 || !QCoreApplication::instance())
        return;
    static QElapsedTimer since;
    if (since.isValid() && since.elapsed() < 20)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    since.start();
}

VxYield::RequestScope::RequestScope() { ++requestDepth; }

VxYield::RequestScope::~RequestScope() { --requestDepth; }

bool VxYield::InRequest() { return requestDepth > 0; }
