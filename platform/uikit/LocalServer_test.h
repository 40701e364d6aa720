// Test helpers for HTTP: a server on an ephemeral port of 127.0.0.1 serving on its own thread, and
// a gate a handler waits at until the test opens it.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class LocalServer final {
public:
    LocalServer()
    {
        // One request per connection: clients keep idle connections open, and a server that
        // waits for them to close would take seconds to stop.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the accept loop runs would be lost and leave join() waiting forever.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LocalServer() { stop(); }
    // Stops serving and waits for the handlers still running. A holder whose handlers use its own
    // members calls it in its destructor: those members go before a server declared ahead of them.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_server.stop();
        m_thread.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& server() { return m_server; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // "http://127.0.0.1:PORT/".
    std::string origin() const { return url("/"); }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    int m_port { 0 };
    std::thread m_thread;
};

class Gate final {
public:
    void open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open { false };
};
