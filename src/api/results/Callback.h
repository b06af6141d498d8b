#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Result.h"

// The receiving end of one server call: a member function of a QObject, with optional extra
// arguments bound at construction. The receiver is held through a QPointer, so a callback whose
// receiver has been destroyed does nothing when invoked.
template <typename T> class Callback
{
public:
    using Function = std::function<void(const Result<T> &)>;

    Callback() = default;

    template <typename Receiver, typename... Params, typename... Extras>
    Callback(Receiver *receiver, void (Receiver::*method)(const Result<T> &, Params...), Extras &&...extras)
    {
        static_assert(std::is_base_of_v<QObject, Receiver>, "the receiver of a Callback must be a QObject");
        static_assert(sizeof...(Params) == sizeof...(Extras), "every further parameter needs a bound value");
        QPointer<Receiver> guard(receiver);
        std::tuple<std::decay_t<Params>...> bound(std::forward<Extras>(extras)...);
        m_function = [guard, method, bound](const Result<T> &result) {
            Receiver *target = guard.data();
            if (!target)
                return;
            std::apply([&](const auto &...values) { (target->*method)(result, values...); }, bound);
        };
    }

    // A callback that hands each result to a function: lets one result type be delivered as another.
    static Callback fromFunction(Function function)
    {
        Callback callback;
        callback.m_function = std::move(function);
        return callback;
    }

    bool isSet() const { return static_cast<bool>(m_function); }

    void invoke(const Result<T> &result) const
    {
        if (m_function)
            m_function(result);
    }

    void invokeValue(const T &value) const
    {
        if (m_function)
            m_function(Result<T>(value));
    }

    void invokeError(ErrorCode code, const QString &message) const
    {
        if (m_function)
            m_function(Result<T>(code, message));
    }

private:
    Function m_function;
};
