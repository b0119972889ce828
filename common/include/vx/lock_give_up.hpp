#pragma once
// The operator asked again to end a program whose quit waits for held writer
// locks (a second Ctrl+C): every wait for a writer lock (vx/file_lock.hpp),
// under way on any thread or still to come, gives up at once (a free lock is
// still taken), and its writer fails as when the bound passes. Kept apart
// from the lock itself: only the quit's signal handler and what it tells
// need it.

namespace vx {

// Safe to call from a signal handler; `false` makes the waits wait again.
void give_up_lock_waits(bool give_up = true) noexcept;
bool lock_waits_given_up() noexcept;

}  // namespace vx
