#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace halvorn::daemon {

// A one-shot slot for a value that another thread delivers.
template<typename Value>
class Barrier
{
public:
    // Delivers the value and wakes the waiter. The barrier must outlive every call of it.
    std::function<void(const Value &)> getCallback()
    {
        return [this](const Value &value) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_value = value;
            m_done.notify_all();
        };
    }

    // The value, or nothing when it did not come within the timeout.
    std::optional<Value> wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait_for(lock, timeout, [this] { return m_value.has_value(); });
        return m_value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::optional<Value> m_value;
};

} // namespace halvorn::daemon
