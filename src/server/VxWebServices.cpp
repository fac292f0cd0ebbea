/*
 * Holds the web side's application-wide objects and reaches them through static accessors that go
 * through the shared services instance. InitWebServices builds the server, the page generator and
 * the database once, and the destructor deletes every one it holds.
 */
#include "VxWebServices.h"

#include "VxHTTPServer.h"
#include "VxInstanceDetector.h"
#include "core/VxWinStub.h"
#include "pages/VxQELXHTML.h"
#include "portal/VxContentStore.h"
#include "portal/VxModelDB_Qvzt.h"

#include <QScopeGuard>

VxWebServices::VxWebServices() = default;

VxWebServices::~VxWebServices()
{
    delete myHTTPServer;
    delete theContentStore;
    delete theABCache;
    delete myDatabase;
    delete theInstanceDetector;
}

// qobject_cast gives null when the application's services are absent or of another class, which
// every accessor below passes on.
VxWebServices *VxWebServices::instance() { return qobject_cast<VxWebServices *>(VxAppServices::instance()); }

VxHTTPServer *VxWebServices::HTTPServer()
{
    VxWebServices *services = instance();
    return services ? services->myHTTPServer : nullptr;
}

VxQELXHTML *VxWebServices::Pages()
{
    VxWebServices *services = instance();
    return services ? services->theABCache : nullptr;
}

VxInstanceDetector *VxWebServices::InstanceDetector()
{
    VxWebServices *services = instance();
    return services ? services->theInstanceDetector : nullptr;
}

VxModelDB_Qvzt *VxWebServices::Database()
{
    VxWebServices *services = instance();
    return services ? services->myDatabase : nullptr;
}

void VxWebServices::InitWebServices()
{
    // theABCache is set only after the generator succeeds, so a failed build can be tried again;
    // the flag turns away a nested call made while the generator reads.
    if (theABCache || myBuildingWebServices)
        return;
    myBuildingWebServices = true;
    // The guard clears the flag on every way out, the early return after a failed generator
    // included.
    const auto reset = qScopeGuard([this] { myBuildingWebServices = false; });

    VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Preparing..."));
    // A server made by a failed attempt is kept and reused by the next one.
    if (!myHTTPServer)
        myHTTPServer = new VxHTTPServer();
    VxQELXHTML *generator = nullptr;
    try {
        generator = new VxQELXHTML();
    } catch (const std::exception &) {
        // The generator has told the owner why; the server stays off, and the
        // next switch-on reads the address book again.
        VxWinStub::ServerEnabledCheckBox_Value(false);
        return;
    }
    theABCache = generator;
    // The database is made only once the generator exists.
    myDatabase = new VxModelDB_Qvzt(nullptr);
}
