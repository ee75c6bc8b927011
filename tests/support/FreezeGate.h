#pragma once
// A gate a test closes to stand for a frozen server: every call that passes
// it waits while it is closed, on whatever thread, and goes on once the test
// opens it again.
#include <condition_variable>
#include <mutex>

namespace testsupport {

class FreezeGate {
public:
    void freeze(bool on)
    {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_frozen = on;
        }
        m_thaw.notify_all();
    }
    // Waits while frozen.
    void pass()
    {
        std::unique_lock<std::mutex> lk(m_lock);
        m_thaw.wait(lk, [&] { return !m_frozen; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_thaw;  // with m_lock
    bool m_frozen = false;           // guarded by m_lock
};

}  // namespace testsupport
