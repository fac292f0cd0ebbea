#pragma once

// Lets the event loop run during long owner-side work (the address-book
// snapshot, unpacking, the loading window). It processes events at most every
// 20 ms. Inside request handling it does nothing, so that one request never
// runs inside another: a RequestScope marks that stretch. Off the main
// thread it does nothing either.
class VxYield
{
public:
    static void Yield();

    class RequestScope
    {
    public:
        RequestScope();
        ~RequestScope();
        RequestScope(const RequestScope &) = delete;
        RequestScope &operator=(const RequestScope &) = delete;
    };

    static bool InRequest();
};
