#pragma once

#include <functional>

namespace net {

// Runs work on a thread of its own that nothing waits for: a write to a hung stick
// holds up neither the end of the program nor the shared pool the drive looks use.
void startDetachedWorker(std::function<void()> work);

// Waits up to timeoutMs until every worker started so far has ended: tests, and a
// program ended from outside that removes its part files first.
bool waitForDetachedWorkers(int timeoutMs);

} // namespace net
