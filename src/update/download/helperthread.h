#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace net {

// A thread that runs one job at a time beside the thread that owns it: the owner
// hands on a job, goes on with work of its own and waits for the job when it needs
// its result. The thread starts with the first job and ends with the object.
class HelperThread {
public:
    HelperThread() = default;
    // Waits for a job still running or handed on.
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Waits for the job before, then starts this one.
    void run(std::function<void()> job);
    // Returns once no job runs or waits to run; what the job did is then visible.
    void wait();

private:
    void loop();
    bool idle() const { return !m_job && !m_busy; }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job; // handed on, not started yet
    bool m_busy = false;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace net
