// Result<T>: a value, or an Error holding the sentence for the person at the
// console and a kind. TRY unwraps or returns the error so the good path reads
// straight down; MUST is for the few places where the lines above guarantee success.
#pragma once

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qv {

enum class ErrorKind {
    Invalid,   // the caller's input cannot be used
    NotFound,  // the thing named does not exist
    Io,        // a file or device failed
    Database,  // SQLite refused or failed
    Busy,      // the thing is in use; trying later may work
    Internal,  // a fault of ours, contained and reported
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Invalid;

    static Error invalid(std::string message) { return {std::move(message), ErrorKind::Invalid}; }
    static Error not_found(std::string message) { return {std::move(message), ErrorKind::NotFound}; }
    static Error io(std::string message) { return {std::move(message), ErrorKind::Io}; }
    static Error database(std::string message) { return {std::move(message), ErrorKind::Database}; }
    static Error busy(std::string message) { return {std::move(message), ErrorKind::Busy}; }
    static Error internal(std::string message) { return {std::move(message), ErrorKind::Internal}; }
};

template <class T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}
    template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result>) Result(U&& value)
        : m_state(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    T const& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }

    Error& error() & { return std::get<1>(m_state); }
    Error const& error() const& { return std::get<1>(m_state); }
    Error&& error() && { return std::get<1>(std::move(m_state)); }

    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_ok(false) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    void value() const {}
    Error& error() & { return m_error; }
    Error const& error() const& { return m_error; }
    Error&& error() && { return std::move(m_error); }

private:
    Error m_error;
    bool m_ok = true;
};

namespace detail {
template <class R>
decltype(auto) take_value(R&& result) {
    if constexpr (std::is_void_v<typename std::remove_cvref_t<R>::value_type>) {
        return;
    } else {
        return std::forward<R>(result).value();
    }
}
}  // namespace detail

}  // namespace qv

// Unwraps a Result or returns its Error from the enclosing function (GNU statement expression).
#define TRY(...)                                                            \
    ({                                                                      \
        auto&& qv_try_result_ = (__VA_ARGS__);                              \
        if (!qv_try_result_.ok()) return std::move(qv_try_result_).error(); \
        ::qv::detail::take_value(std::move(qv_try_result_));                \
    })

// Unwraps a Result that the surrounding code guarantees to hold a value.
#define MUST(...)                                             \
    ({                                                        \
        auto&& qv_must_result_ = (__VA_ARGS__);               \
        if (!qv_must_result_.ok()) std::abort();              \
        ::qv::detail::take_value(std::move(qv_must_result_)); \
    })
