#include "status_poller.hpp"

namespace vx::app {

// The status strip and its poll come with the service connection's work;
// until then the poll does not run.
void StatusPoller::update_status_loop() {}

}  // namespace vx::app
