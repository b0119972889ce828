#pragma once
// The TCP listener of the service. Connections are served concurrently by a
// small pool of event-loop threads: an idle connection costs a buffer and a
// timer, not a thread. Status replies read the driver's snapshot and are
// answered on those threads; "RECONNECT_DRIVER", which waits for the new
// driver to open its port, runs on the listener's one worker thread. The
// listener owns all of them: stop() ends and joins the worker, serve() joins
// the event-loop threads before it returns.

#include <memory>
#include <string>

namespace vx::lumora {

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
    // Ends serve() and the worker, waiting for a driver request under way.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx::lumora
