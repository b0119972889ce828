#include "lumora/listener.hpp"

#include "lumora/logging.hpp"
#include "lumora/platform.hpp"
#include "lumora/request_handler.hpp"
#include "lumora/state_manager.hpp"
#include "lumora/trace_text.hpp"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::lumora {

using asio::ip::tcp;

class Connection;

namespace {
constexpr int IO_THREADS = 2;
constexpr auto READ_TIMEOUT = std::chrono::milliseconds(750);
constexpr auto ACCEPT_RETRY = std::chrono::milliseconds(50);
// Driver requests waiting for the worker; a flood beyond this is refused.
constexpr std::size_t MAX_WAITING_JOBS = 32;
// Descriptors kept free under the open-file limit for the service's own
// files (settings, logs, the driver's socket or port): a connection beyond
// the rest makes the oldest unfinished one give its descriptor up.
constexpr int SPARE_DESCRIPTORS = 16;
}  // namespace

struct RequestListener::Impl {
    explicit Impl(StateManager& m) : mgr(m), acceptor(io), retry_timer(io), descriptor_limit(open_file_limit()) {}

    StateManager& mgr;
    // Counted by the connections themselves, so declared before the event
    // loop whose handlers may hold the last of them.
    std::atomic<int> open_connections{0};
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer retry_timer;
    const int descriptor_limit;
    // Connections open at most at once, from the limit less what the service
    // holds when it starts listening and the spare ones; 0 for no bound.
    int max_connections = 0;

    // Requests that may wait for the driver run one after the other on the
    // listener's own worker thread, which stop() ends and joins; the event
    // loop threads never wait for the board.
    std::mutex jobs_mutex;
    std::condition_variable jobs_cv;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread worker;

    void work();
    // False when too many are waiting already.
    bool queue_job(std::function<void()> job);

    // Connections still reading their request, oldest first: when the
    // descriptors run out the oldest one gives its descriptor up, so that slow
    // senders cannot lock everyone else out.
    std::mutex reading_mutex;
    std::list<std::weak_ptr<Connection>> reading;

    void accept_next();
    // Closes the oldest connection still reading, then accepts again when
    // asked. False when there is none.
    bool drop_oldest(bool accept_after);
    bool at_connection_bound() const { return max_connections > 0 && open_connections >= max_connections; }
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(RequestListener::Impl& owner, tcp::socket socket, std::string peer)
        : owner_(owner), socket_(std::move(socket)), timer_(socket_.get_executor()), peer_(std::move(peer)) {
        ++owner_.open_connections;
    }
    ~Connection() { --owner_.open_connections; }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start() {
        {
            std::scoped_lock lock(owner_.reading_mutex);
            place_ = owner_.reading.insert(owner_.reading.end(), weak_from_this());
            listed_ = true;
        }
        // One deadline for the whole request: a sender that trickles its bytes
        // cannot hold the connection longer by sending often.
        auto self = shared_from_this();
        timer_.expires_after(READ_TIMEOUT);
        timer_.async_wait([self](const asio::error_code& ec) {
            if (!ec && self->reading_) {
                asio::error_code ignored;
                self->socket_.cancel(ignored);
            }
        });
        read_more();
    }

    // Runs on the connection's strand: ends it without handling what came.
    void drop() {
        if (!reading_) return;
        dropped_ = true;
        close();
    }

    asio::any_io_executor executor() { return socket_.get_executor(); }

    // Takes the connection off the list of those still reading; the caller
    // holds the owner's reading_mutex. Once only, whoever comes first.
    void unlist_locked() {
        if (!listed_) return;
        owner_.reading.erase(place_);
        listed_ = false;
    }

private:
    void read_more() {
        auto self = shared_from_this();
        socket_.async_read_some(asio::buffer(chunk_), [self](const asio::error_code& ec, std::size_t n) {
            if (self->dropped_) return self->stop_reading();
            if (n > 0) self->data_.append(self->chunk_.data(), n);
            if (ec || self->data_.size() > MAX_REQUEST_BYTES) {
                self->finish();
            } else {
                self->read_more();
            }
        });
    }

    void stop_reading() {
        if (!reading_) return;
        reading_ = false;
        timer_.cancel();
        std::scoped_lock lock(owner_.reading_mutex);
        unlist_locked();
    }

    void finish() {
        stop_reading();
        auto request = parse_request(owner_.mgr, data_, peer_);
        if (!request) return close();
        if (!request_needs_driver(*request)) {
            // Answered here: a status reply reads the snapshot only. The reply
            // goes out without blocking the event loop, then the connection closes.
            execute_request(owner_.mgr, *request, [this](const std::string& text) {
                reply_ = text;
                return true;
            });
            if (reply_.empty()) return close();
            auto self = shared_from_this();
            asio::async_write(socket_, asio::buffer(reply_), [self](const asio::error_code&, std::size_t) { self->close(); });
            return;
        }
        // From here on only the worker touches the socket.
        auto self = shared_from_this();
        const bool queued = owner_.queue_job([self, req = std::move(*request)] {
            execute_request(self->owner_.mgr, req, [&](const std::string& text) {
                asio::error_code ec;
                asio::write(self->socket_, asio::buffer(text), ec);
                return !ec;
            });
            self->close();
        });
        if (!queued) {
            report_handler_error("too many driver requests waiting");
            close();
        }
    }

    void close() {
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    RequestListener::Impl& owner_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string peer_;
    std::array<char, READ_CHUNK_BYTES> chunk_{};
    std::string data_;
    std::string reply_;
    // Touched on the connection's strand only.
    bool reading_ = true;
    bool dropped_ = false;
    // Guarded by the owner's reading_mutex.
    std::list<std::weak_ptr<Connection>>::iterator place_;
    bool listed_ = false;
};

bool RequestListener::Impl::drop_oldest(bool accept_after) {
    std::shared_ptr<Connection> oldest;
    {
        std::scoped_lock lock(reading_mutex);
        while (!oldest && !reading.empty()) {
            oldest = reading.front().lock();
            if (!oldest) reading.pop_front();
        }
        // Off the list at once: the next drop, which may come before this
        // one has run on the connection's strand, picks the next oldest.
        if (oldest) oldest->unlist_locked();
    }
    if (!oldest) return false;
    asio::dispatch(oldest->executor(), [this, oldest, accept_after] {
        oldest->drop();
        if (accept_after) accept_next();
    });
    return true;
}

void RequestListener::Impl::accept_next() {
    acceptor.async_accept(asio::make_strand(io), [this](const asio::error_code& ec, tcp::socket socket) {
        if (!mgr.running() || !acceptor.is_open()) return;
        if (ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system) {
            if (drop_oldest(true)) return;
        }
        if (ec) {
            // Out of descriptors with nothing to give up, and the like: try
            // again shortly instead of spinning.
            retry_timer.expires_after(ACCEPT_RETRY);
            retry_timer.async_wait([this](const asio::error_code& e) {
                if (!e) accept_next();
            });
            return;
        }
        asio::error_code pe;
        const auto remote = socket.remote_endpoint(pe);
        const std::string peer = pe ? peer_text("?", 0) : peer_text(remote.address().to_string(), remote.port());
        if (mgr.trace_net()) say(_ts() + " [Lumora][NET][IN ] accept from " + peer);
        if (at_connection_bound()) drop_oldest(false);
        std::make_shared<Connection>(*this, std::move(socket), peer)->start();
        accept_next();
    });
}

// The worker starts here, before the thread that serves: a service stopped
// right after it started then joins a thread that exists, instead of reading
// the handle while serve() would still be writing it.
RequestListener::RequestListener(StateManager& mgr) : impl_(std::make_unique<Impl>(mgr)) {
    impl_->worker = std::thread([impl = impl_.get()] { impl->work(); });
}

RequestListener::~RequestListener() { stop(); }

bool RequestListener::bind(std::string& error) {
    asio::error_code ec;
    const auto address = asio::ip::make_address(impl_->mgr.bind_host(), ec);
    tcp::endpoint endpoint;
    if (!ec) {
        endpoint = tcp::endpoint(address, static_cast<unsigned short>(impl_->mgr.config_port()));
    } else {
        tcp::resolver resolver(impl_->io);
        const auto results = resolver.resolve(impl_->mgr.bind_host(), std::to_string(impl_->mgr.config_port()),
                                              tcp::resolver::passive, ec);
        if (!ec && !results.empty()) endpoint = results.begin()->endpoint();
    }
    auto& a = impl_->acceptor;
    if (!ec) a.open(endpoint.protocol(), ec);
#ifdef _WIN32
    // Without it Windows lets a second program bind the same port.
    using exclusive_address = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    if (!ec) a.set_option(exclusive_address(true), ec);
#else
    // A restarted service may take over a port left in TIME_WAIT; a port that
    // another program listens on still refuses the bind.
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
#ifndef _WIN32
    // Descriptors are handed out lowest first: those below the acceptor's
    // are the service's own.
    const int limit = impl_->descriptor_limit;
    if (!ec && limit > 0)
        impl_->max_connections = std::max(1, limit - static_cast<int>(a.native_handle()) - 1 - SPARE_DESCRIPTORS);
#endif
    if (ec) {
        error = ec.message();
        asio::error_code ignored;
        a.close(ignored);
        return false;
    }
    return true;
}

bool RequestListener::Impl::queue_job(std::function<void()> job) {
    {
        std::scoped_lock lock(jobs_mutex);
        if (stopping || jobs.size() >= MAX_WAITING_JOBS) return false;
        jobs.push_back(std::move(job));
    }
    jobs_cv.notify_one();
    return true;
}

void RequestListener::Impl::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(jobs_mutex);
            jobs_cv.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // execute_request reports its own failures; anything else is a fault
        // worth a line, never a reason to end the worker.
        try {
            job();
        } catch (const std::exception& e) {
            report_handler_error(e.what());
        } catch (...) {
            report_handler_error("unknown failure");
        }
    }
}

namespace {
// An event loop thread ends only when the listener stops; a handler that
// threw is reported instead of being hidden by running the loop again.
void run_event_loop(asio::io_context& io) {
    try {
        io.run();
    } catch (const std::exception& e) {
        say(std::string("[Lumora] Listener event loop failed: ") + e.what());
    } catch (...) {
        say("[Lumora] Listener event loop failed: unknown failure");
    }
}
}  // namespace

void RequestListener::serve() {
    impl_->accept_next();
    std::vector<std::thread> helpers;
    for (int i = 1; i < IO_THREADS; ++i) helpers.emplace_back([this] { run_event_loop(impl_->io); });
    run_event_loop(impl_->io);
    for (auto& t : helpers) t.join();
    asio::error_code ignored;
    impl_->acceptor.close(ignored);
}

void RequestListener::interrupt() { impl_->io.stop(); }

void RequestListener::stop() {
    impl_->io.stop();
    {
        std::scoped_lock lock(impl_->jobs_mutex);
        impl_->stopping = true;
        impl_->jobs.clear();
    }
    impl_->jobs_cv.notify_all();
    if (impl_->worker.joinable() && impl_->worker.get_id() != std::this_thread::get_id()) impl_->worker.join();
}

}  // namespace vx::lumora
