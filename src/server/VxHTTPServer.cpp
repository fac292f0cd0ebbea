/*
 * Sets up and runs the web server's listening socket. It reads the port, thread count and DNS-SD
 * switch from the preferences and environment, makes one VxQELConnection per accepted socket, and
 * turns socket errors into user messages and a stopped server. Password checks pass first through
 * a remembered right password, then a per-address throttle. Preferences come through the
 * VxWebServices instance, so steps that need them do nothing or use defaults when there is none.
 * DNS-SD objects are made at construction or at the first advertisement, and the advertisement is
 * withdrawn whenever the server fails.
 */
#include "VxHTTPServer.h"

#include "MyRendezvousBrowseMBS.h"
#include "MyRendezvousRegisterMBS.h"
#include "VxQELConnection.h"
#include "server/VxWebServices.h"
#include "core/VxPreferences.h"
#include "core/VxTools.h"
#include "core/VxAppServices.h"
#include "core/VxWinStub.h"

#include <QThread>

namespace {
// Null when no VxWebServices instance exists; every caller here checks for that.
VxPreferences *preferences()
{
    VxWebServices *app = VxWebServices::instance();
    return app ? app->GetPreferences() : nullptr;
}

// The site password's stored form, which a right password that is kept must
// still match.
QString storedPassword()
{
    // Empty when there are no preferences.
    const VxPreferences *prefs = preferences();
    return prefs ? prefs->GetProperty(QStringLiteral("adminPass")).toString() : QString();
}

// More would not help on the machines this serves, and each thread holds
// its connections' memory.
constexpr int kDefaultMaxThreads = 4;
// Upper bound for a thread count from the environment or the settings.
constexpr int kMaxThreads = 64;
} // namespace

int VxHTTPServer::ServingThreadsWanted()
{
    bool ok = false;
    // ok stays false when the variable is unset or not a whole number, which moves on to the
    // setting; an empty setting also fails toInt and falls through.
    int count = qEnvironmentVariableIntValue("CORVELLO_SERVING_THREADS", &ok);
    if (!ok)
        count = VxAppServices::Setting(QStringLiteral("servingThreads"), QString()).trimmed().toInt(&ok);
    if (!ok)
        count = qMin(QThread::idealThreadCount(), kDefaultMaxThreads);
    // Configured values are clamped too: 100 becomes 64 and a negative number becomes 0, which
    // serves on the main thread.
    return qBound(0, count, kMaxThreads);
}

VxHTTPServer::VxHTTPServer(QObject *parent) : ServerSocket(parent)
{
    // A failure in port or DNS-SD setup is reported and swallowed, so the object still comes into
    // being; the time-outs and serving threads below are set either way.
    try {
        SetMaximumSocketsConnected(400);
        SetMinimumSocketsAvailable(400);
        UpdatePort();
        if (VxPreferences *prefs = preferences(); prefs && prefs->GetBool(QStringLiteral("enableBonjour")))
            InitRendezvous();
    } catch (...) {
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Fatal error [E-CW1]"));
        VxTools::ReportException(std::current_exception(), QStringLiteral("VxHTTPServer"));
    }
    SetTimeouts(myRequestTimeoutMs, myIdleTimeoutMs);
    SetServingThreads(ServingThreadsWanted());
}

VxHTTPServer::~VxHTTPServer() = default;

void VxHTTPServer::UpdatePort()
{
    VxPreferences *prefs = preferences();
    if (!prefs)
        return;
    bool ok = false;
    const int port = prefs->GetProperty(QStringLiteral("HTTPPortNumber")).toString().trimmed().toInt(&ok);
    // Text that is no whole number sets port 0 rather than keeping the old port; with no
    // preferences the port is left unchanged.
    SetPort(ok ? port : 0);
}

// Example: the defaults 15000 and 5000 give 5000 / 4 = 1250, capped to a 1000 ms check interval; a
// 20 ms time-out gives 5, raised to 10.
void VxHTTPServer::SetTimeouts(int requestMs, int idleMs)
{
    myRequestTimeoutMs = requestMs;
    myIdleTimeoutMs = idleMs;
    // Time-outs are checked a few times within the shorter of the two.
    SetCheckInterval(qBound(10, qMin(requestMs, idleMs) / 4, 1000));
}

TCPSocket *VxHTTPServer::Event_AddSocket()
{
    // Each accepted socket gets its own connection object, handed the shared preferences, pages
    // and database.
    return new VxQELConnection(this, preferences(), VxWebServices::Pages(), VxWebServices::Database());
}

void VxHTTPServer::Event_Error(int code)
{
    const QString port = QString::number(Port());
    const QString eol = VxTools::EndOfLine;
    const QString advice = QStringLiteral("Please use another value for 'Port' between 1025 and 60000");
    QString message;
    bool showPreferences = false;
    // Only the two port errors open the preferences window, where the port is changed; codes not
    // listed get no dialog, only a status line.
    switch (code) {
    case PortNotUsable:
        message = QStringLiteral("Server failed to attach to port ") + port + QStringLiteral(".") + eol + eol + advice;
        showPreferences = true;
        break;
    case PortInUse:
        message = QStringLiteral("Server failed to attach to port ") + port + QStringLiteral(".") + eol + eol
                  + QStringLiteral("Most likely, the specified port is in use.") + eol + advice;
        showPreferences = true;
        break;
    case NetworkNotOpened:
        message = QStringLiteral("Server failed to open the network. ") + eol + eol
                  + QStringLiteral("Most likely, this is an operating system problem.") + eol
                  + QStringLiteral("Please open a support case.");
        break;
    case OutOfMemory:
        message = QStringLiteral("The server is out of memory. ") + eol + eol
                  + QStringLiteral("Please assign more memory or close other application.");
        break;
    default:
        break;
    }

    if (!message.isEmpty()) {
        VxTools::VxMsgBox(message);
        VxWinStub::ServerEnabledCheckBox_Value(false);
        if (showPreferences)
            VxWinStub::PreferencesWindow_Show();
    } else {
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Server Error: ") + QString::number(code)
                                          + QStringLiteral(" [Port:") + port + QStringLiteral("]"));
    }
    // Whatever the code, the server stops listening and is shown as switched off.
    StopListening();
    VxWinStub::ServerEnabledCheckBox_Value(false);
    // A server that failed must not stay advertised.
    if (myRendezvousRegistered)
        StopRendezvous();
    VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Server stopped. [E-X ") + QString::number(code)
                                      + QStringLiteral("]"));
}

// ---- DNS-SD ---------------------------------------------------------------

void VxHTTPServer::InitRendezvous()
{
    b = new MyRendezvousBrowseMBS(this);
    r = new MyRendezvousRegisterMBS(this);
    if (!b->Available())
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Bonjour failed [E-R1]"));
}

void VxHTTPServer::AdvertiseRendezvous()
{
    // The address line is shown before the enableBonjour check, so it appears even with DNS-SD
    // off.
    if (!NetworkInterface().isNull())
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: IP = ") + NetworkInterface().toString());
    VxPreferences *prefs = preferences();
    if (!prefs || !prefs->GetBool(QStringLiteral("enableBonjour")))
        return;
    // DNS-SD switched on after this object was made counts from this start on.
    if (!r)
        InitRendezvous();
    // The registered flag is set as soon as Register accepts, before the daemon confirms, so
    // Event_Error also withdraws a registration still pending.
    const QString name = prefs->GetProperty(QStringLiteral("serverName")).toString();
    // The port the server answers on: an edited port that was not applied yet
    // would send browsers nowhere. "CORE: Bonjour registered" follows when the
    // daemon confirms (MyRendezvousRegisterMBS).
    if (r->Register(0, 0, name, QStringLiteral("_http._tcp"), QStringLiteral("local."), QString(), Port(), QString()))
        myRendezvousRegistered = true;
    else
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Bonjour failed [E-R2]"));
}

void VxHTTPServer::StopRendezvous()
{
    // Without r there was never a registration, so nothing is closed or reported.
    if (!r)
        return;
    r->Close();
    myRendezvousRegistered = false;
    VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Bonjour unregistered"));
}

// ---- Failed password attempts ---------------------------------------------

qint64 VxHTTPServer::AdmitAuthCheck(const QHostAddress &peer, const QString &password)
{
    const qint64 now = TCPSocket::Now();
    // A password remembered as right returns 0 without touching the throttle, so it uses up no
    // turn for the address.
    if (myRightPassword.Knows(password, storedPassword(), now))
        return 0;
    // Otherwise the throttle decides this address's wait; 0 means check now.
    return myAuthThrottle.Admit(peer, now);
}

void VxHTTPServer::NoteAuthFailure(const QHostAddress &peer) { myAuthThrottle.NoteFailure(peer, TCPSocket::Now()); }

void VxHTTPServer::NoteAuthSuccess(const QString &password)
{
    // A right password noted here lets later AdmitAuthCheck calls with it skip the throttle.
    myRightPassword.Remember(password, storedPassword(), TCPSocket::Now());
}
