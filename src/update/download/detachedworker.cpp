#include "detachedworker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace net {

namespace {

struct WorkerCount {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

// Never destroyed: a worker may still end after static destruction has begun.
WorkerCount& workerCount() {
    static WorkerCount* const count = new WorkerCount;
    return *count;
}

} // namespace

void startDetachedWorker(std::function<void()> work) {
    WorkerCount& count = workerCount();
    {
        const std::lock_guard lock(count.mutex);
        ++count.running;
    }
    std::thread([&count, work = std::move(work)]() mutable {
        work();
        // What the work holds (a stick's folder, its files) is let go before it counts
        // as done, so a stick can be unmounted once the waiting ends.
        work = nullptr;
        const std::lock_guard lock(count.mutex);
        if (--count.running == 0) {
            count.idle.notify_all();
        }
    }).detach();
}

bool waitForDetachedWorkers(int timeoutMs) {
    WorkerCount& count = workerCount();
    std::unique_lock lock(count.mutex);
    return count.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&count] { return count.running == 0; });
}

} // namespace net
