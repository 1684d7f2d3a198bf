#pragma once

#include <thread>

namespace velvena {

// Loads the library of the database driver the start-up will need (SQLite's, or the server's
// with its client library made ready) on a thread of its own, while the windows are made on the
// window's thread; the connection opened later finds it loaded. The libraries are the same ones
// the driver loads itself, and nothing is kept that it would not keep: a library that cannot be
// loaded here is met, and reported, when the connection is opened.
class DriverPreload {
public:
    explicit DriverPreload(bool remote);
    // Waits for the loading: a connection is never opened while it runs.
    ~DriverPreload();
    void wait();
    DriverPreload(const DriverPreload &) = delete;
    DriverPreload &operator=(const DriverPreload &) = delete;

private:
    std::thread m_thread;
};

} // namespace velvena
