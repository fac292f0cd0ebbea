#pragma once

#include "core/VxAppServices.h"

class VxHTTPServer;
class VxQELXHTML;
class VxModelDB_Qvzt;
class VxContentStore;
class VxInstanceDetector;

// The application-wide objects of the web side: the server, the page
// generator, the database, the content store and the neighbour detector.
// The web services come into being lazily, on the first switch of the
// server, and then live until the application ends.
class VxWebServices : public VxAppServices
{
    Q_OBJECT
public:
    VxWebServices();
    ~VxWebServices() override;

    // The running application's web services (null before they exist).
    static VxWebServices *instance();
    // Shortcuts for the running services; null when there are none.
    static VxHTTPServer *HTTPServer();
    static VxQELXHTML *Pages();
    static VxInstanceDetector *InstanceDetector();
    static VxModelDB_Qvzt *Database();

    // Builds the server, the page generator (which reads the whole address
    // book) and the database, once: acts only while the page generator does
    // not exist yet.
    void InitWebServices();
    // True while InitWebServices is building (its address-book reading lets
    // other events run in the middle).
    bool IsBuildingWebServices() const { return myBuildingWebServices; }

    VxHTTPServer *myHTTPServer = nullptr;
    VxContentStore *theContentStore = nullptr;
    VxQELXHTML *theABCache = nullptr;
    VxModelDB_Qvzt *myDatabase = nullptr;
    VxInstanceDetector *theInstanceDetector = nullptr;

private:
    bool myBuildingWebServices = false;
};
