#include "VxYield.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {
// Per thread: a serving thread's request never stops the main thread's
// owner-side work from yielding.
thread_local int requestDepth = 0;
}

void VxYield::Yield()
{
    // Work done side by side on other threads has no event loop to serve.
    if (requestDepth > 0 || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread())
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
