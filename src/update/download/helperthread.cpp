/*
 * One mutex guards the job slot and both flags, and one condition variable serves both sides: the
 * owner waits for idleness, the thread for a job or the end.
 */
#include "helperthread.h"

#include <utility>

namespace net {

HelperThread::~HelperThread() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HelperThread::run(std::function<void()> job) {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return idle(); });
        m_job = std::move(job);
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { loop(); });
        }
    }
    m_changed.notify_all();
}

void HelperThread::wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return idle(); });
}

void HelperThread::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || m_job; });
        // The job is looked at before the ending, so one handed on just before destruction still
        // runs.
        if (!m_job) {
            return;
        }
        std::function<void()> job = std::exchange(m_job, nullptr);
        // Set under the same lock that emptied the slot, so idle() cannot be true in between.
        m_busy = true;
        lock.unlock();
        job();
        // What the job holds goes before the owner hears that it ended.
        job = nullptr;
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace net
