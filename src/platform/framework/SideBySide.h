#pragma once

#include <functional>

// Work that may run on several threads at once: reading the address book's
// files and building its pages. Each piece of work writes only its own
// result, so what comes out never depends on the number of threads. The
// calling thread waits, and runs the given function every 20 ms meanwhile
// (to let its event loop breathe); nothing else starts threads but Later.
class SideBySide
{
public:
    // Runs work(0) to work(count - 1) and returns when all have ended; an
    // exception of one of them is thrown again here.
    static void Run(int count, const std::function<void(int)> &work, const std::function<void()> &whileWaiting);
    // Runs work on a thread of its own, without waiting for it: a file read
    // again while the pages answer from what was read before. One such work
    // runs at a time, in the order given; an exception of it is dropped.
    static void Later(std::function<void()> work);

    // How many threads at most: 0 (the start) for as many as the machine has cores.
    static void SetThreads(int count);
    static int Threads();
};
