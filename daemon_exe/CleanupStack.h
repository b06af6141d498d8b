#pragma once

#include <functional>
#include <vector>

namespace halvorn::daemon {

// What an operation must give back, run from the last added to the first when the operation ends,
// whether it returns or throws.
class CleanupStack
{
public:
    CleanupStack() = default;
    CleanupStack(const CleanupStack &) = delete;
    CleanupStack &operator=(const CleanupStack &) = delete;
    ~CleanupStack()
    {
        for (auto action = m_actions.rbegin(); action != m_actions.rend(); ++action)
            (*action)();
    }

    void add(std::function<void()> action) { m_actions.push_back(std::move(action)); }

private:
    std::vector<std::function<void()>> m_actions;
};

} // namespace halvorn::daemon
