#pragma once
// The TCP listener of the service. Connections are served concurrently by a
// small pool of event-loop threads: an idle connection costs a buffer and a
// timer, not a thread. Requests that work on the driver ("PING",
// "RECONNECT_DRIVER") may wait for the driver lock, which a port change holds
// for seconds, so each of them runs on a thread of its own.

#include <memory>
#include <string>

namespace vx {

class StateManager;

class RequestListener {
public:
    explicit RequestListener(StateManager& mgr);
    ~RequestListener();
    RequestListener(const RequestListener&) = delete;
    RequestListener& operator=(const RequestListener&) = delete;

    // Binds bind_host:config_port. False with the failure's text on error.
    bool bind(std::string& error);
    // Serves on the calling thread (and its helpers) until stop().
    void serve();
    // Ends serve() without waiting for anything.
    void interrupt();
    // Ends serve() and waits (a few seconds at most) for running request threads.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx
