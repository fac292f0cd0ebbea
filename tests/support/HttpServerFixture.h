#pragma once

#include "HttpTestClient.h"
#include "RecordingStatusWindow.h"
#include "RecordingUiHooks.h"

#include "server/VxWebServices.h"
#include "core/VxAppPreferences.h"
#include "core/VxLogManager.h"
#include "server/VxHTTPServer.h"

// An application with preferences and a log, and its web server listening on
// a free port of 127.0.0.1. Status lines and message boxes are recorded.
struct HttpServerFixture
{
    RecordingStatusWindow status;
    RecordingUiHooks hooks;
    VxWebServices app;
    VxHTTPServer *server = nullptr;
    quint16 port = 0;

    explicit HttpServerFixture(bool listen = true)
    {
        app.myPreferences = new VxAppPreferences();
        app.theLogManager = new VxLogManager();
        port = HttpTestClient::FreePort();
        app.myPreferences->SetProperty(QStringLiteral("HTTPPortNumber"), QString::number(port));
        server = new VxHTTPServer();
        app.myHTTPServer = server;
        server->SetNetworkInterface(QHostAddress(QHostAddress::LocalHost));
        if (listen)
            server->Listen();
    }
};
