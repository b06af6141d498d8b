#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

class QWidget;

// Names the concrete class a factory creates.
template <typename T> struct Impl
{
};

namespace factory {

// Creates new objects of one concrete class as pointers to an interface I, from dependency values taken when
// the factory is built, followed by the arguments of each call. A value: copies share nothing but the
// captured values, which are copies themselves (a guarded pointer stays a guarded pointer and is read at
// each call).
template <typename I, typename... CallArgs> class FactoryInternal
{
public:
    FactoryInternal() = default;

    template <typename T, typename... Dependencies> explicit FactoryInternal(Impl<T>, Dependencies... dependencies)
    {
        static_assert(std::is_base_of_v<I, T>, "a factory creates objects of a class derived from its interface");
        std::tuple<Dependencies...> captured(std::move(dependencies)...);
        m_create = [captured](CallArgs... arguments) -> I * {
            return std::apply(
                [&](const auto &...values) -> I * { return new T(values..., std::forward<CallArgs>(arguments)...); },
                captured);
        };
    }

    // Never called on a factory built without a class.
    I *operator()(CallArgs... arguments) const { return m_create(std::forward<CallArgs>(arguments)...); }
    bool isSet() const { return static_cast<bool>(m_create); }

private:
    std::function<I *(CallArgs...)> m_create;
};

} // namespace factory

// The factory through which a view creates its child views: the extra arguments, then the parent, which owns
// the new view.
template <typename I, typename... Extra> using Factory = factory::FactoryInternal<I, Extra..., QWidget *>;
