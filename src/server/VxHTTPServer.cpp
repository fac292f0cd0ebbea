#include "VxHTTPServer.h"

#include "core/App.h"
#include "core/VxPreferences.h"

VxHTTPServer::VxHTTPServer(QObject *parent) : QObject(parent) { UpdatePort(); }

void VxHTTPServer::UpdatePort()
{
    if (auto *prefs = App::instance()->GetPreferences())
        myPort = prefs->GetProperty(QStringLiteral("HTTPPortNumber")).toInt();
}

void VxHTTPServer::AdvertiseRendezvous() {}

void VxHTTPServer::StopRendezvous() {}

void VxHTTPServer::Listen() { myListening = true; }

void VxHTTPServer::StopListening() { myListening = false; }

QString VxHTTPServer::LocalAddress() const { return myInterface.toString(); }
