#pragma once
// One request per TCP connection, the way every program talks to the service:
// connect with a time-out, send the whole request, half-close the sending
// side, and (for requests that are answered) read the reply until the service
// closes the connection.

#include <chrono>
#include <cstddef>
#include <string>

namespace vx {

struct TcpResult {
    bool ok = false;      // connected and sent (and, when a reply was wanted, read to the end)
    bool sent = false;    // connected and the whole request written, whatever became of the reply
    std::string reply;    // bytes received
    std::string error;    // e.g. "Connection refused", "timed out"
};

using Seconds = std::chrono::duration<double>;

// Sends `payload`; when `want_reply`, reads until end of stream within
// `reply_timeout` (measured from the end of the send). A reply limit above 0
// ends the read once more than that many bytes have come (kept, ok).
TcpResult tcp_request(const std::string& host, int port, const std::string& payload, Seconds connect_timeout,
                      bool want_reply, Seconds reply_timeout, std::size_t reply_limit = 0);

// A bare connect and close: is anything listening there?
bool tcp_probe(const std::string& host, int port, Seconds timeout, std::string* error = nullptr);

}  // namespace vx
