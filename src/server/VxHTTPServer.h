#pragma once

#include "VxAuthThrottle.h"
#include "VxHTTPRequestParser.h"
#include "VxKeptReplies.h"
#include "VxRightPassword.h"
#include "platform/socket/ServerSocket.h"

#include <QHostAddress>

#include <atomic>

class MyRendezvousBrowseMBS;
class MyRendezvousRegisterMBS;

// The web server's listening socket: a pool of up to 400 connections, each a
// VxQELConnection; the port comes from the preferences. It counts the replies
// its connections have sent, turns socket errors into messages and a switched
// off server, and advertises the site by DNS-SD.
//
// It accepts on the main thread and serves the connections on a few serving
// threads (ServingThreadsWanted); a connection answers there what needs
// nothing but the snapshot and the settings, and hands every other request to
// the main thread, whose objects (database, status list, log, fetches) stay
// on it.
class VxHTTPServer : public ServerSocket
{
    Q_OBJECT
public:
    explicit VxHTTPServer(QObject *parent = nullptr);
    ~VxHTTPServer() override;

    // Fields, in declaration order.
    std::atomic<int> myRequests{0}; // replies sent, over the object's whole life
    int myTotalBytes = 0;            // nothing adds to it

    // From any serving thread.
    void AddRequests(int n) { myRequests.fetch_add(n, std::memory_order_relaxed); }
    int GetTotalBytes() const { return myTotalBytes; }
    int GetTotalRequests() const { return myRequests.load(std::memory_order_relaxed); }

    // How many threads serve the connections: the environment variable
    // CORVELLO_SERVING_THREADS, else the setting "servingThreads", else as
    // many as the machine has cores, at most 4. 0 serves them on the main
    // thread.
    static int ServingThreadsWanted();
    // Takes the port for the next Listen from "HTTPPortNumber"; text that is
    // no whole number leaves a port that Listen refuses (error 107).
    void UpdatePort();

    void InitRendezvous();
    void AdvertiseRendezvous();
    void StopRendezvous();

    // What one request may take, and how long a connection may keep the
    // server waiting (set before connections come; the serving threads read
    // them): a request must arrive within the request time-out of
    // its first byte (or of the accept), and a kept-alive connection may sit
    // idle for the idle time-out between requests.
    VxHTTPRequestParser::Limits myLimits;
    int myRequestTimeoutMs = 15000;
    int myIdleTimeoutMs = 5000;
    int myMaxRequestsPerConnection = 199;
    void SetTimeouts(int requestMs, int idleMs);

    // The finished replies its connections keep for the next request alike;
    // shared by the serving threads.
    VxKeptReplies myKeptReplies;

    // Failed password attempts slow the next attempts down: how long a
    // request from the address with this password must wait before the
    // password is checked (0: check it now, which takes the turn). A password
    // that was right lately waits for nothing and takes no turn, whatever
    // else comes from its address; a right password forgives the address
    // none of its wrong ones.
    qint64 AdmitAuthCheck(const QHostAddress &peer, const QString &password);
    void NoteAuthFailure(const QHostAddress &peer);
    void NoteAuthSuccess(const QString &password);
    static constexpr int FreeAuthFailures = VxAuthThrottle::FreeFailures;
    // The first wait (1 s) doubles with every further failure (up to 16 s).
    VxAuthThrottle &AuthThrottle() { return myAuthThrottle; }

protected:
    TCPSocket *Event_AddSocket() override;
    void Event_Error(int code) override;

private:
    // The DNS-SD objects, made by InitRendezvous: b only tells whether DNS-SD
    // is there, r carries the advertisement.
    MyRendezvousBrowseMBS *b = nullptr;
    MyRendezvousRegisterMBS *r = nullptr;
    bool myRendezvousRegistered = false;

    VxAuthThrottle myAuthThrottle;
    VxRightPassword myRightPassword;
};
