#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvora {

// One step of a sequence that may wait: a coroutine that starts when it is
// awaited (or started as the first step of a sequence) and resumes whoever
// awaited it when it ends. Waiting never nests an event loop: the coroutine is
// suspended, and a timer or another event on the loop resumes it.
//
// Await a call or a named task, into a variable or as a statement: not inside
// a condition (`if (!co_await Open())`), not a conditional expression, and
// not inside a range-for over a braced list. GCC 12 miscompiles those.
//
// A Task owns its coroutine: destroying it (or the sequence that awaits it)
// ends the coroutine where it waits, and the waits it was in cancel
// themselves (see Pause).
template <typename T = void> class Task;

namespace detail {

struct PromiseBase {
    // Whoever awaits this step; none for the first step of a sequence.
    std::coroutine_handle<> Continuation;
    // Told when the first step of a sequence has ended.
    std::function<void()> Ended;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> step) noexcept {
            PromiseBase& promise = step.promise();
            if (promise.Continuation)
                return promise.Continuation;
            if (promise.Ended) {
                // The owner may destroy the task from here: touch nothing after.
                const std::function<void()> ended = std::move(promise.Ended);
                ended();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    // Sequences do not throw; an exception is a bug.
    void unhandled_exception() noexcept { std::terminate(); }
};

template <typename T> struct Promise final : PromiseBase {
    std::optional<T> Value;
    Task<T> get_return_object() noexcept;
    void return_value(T value) { Value = std::move(value); }
};

template <> struct Promise<void> final : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

} // namespace detail

template <typename T> class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : m_handle(handle) {}
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    // Starts this task as the first step of a sequence: it runs until its
    // first wait and returns; `ended` is called when it has finished (the
    // task may be destroyed from inside it).
    void Start(std::function<void()> ended = {}) {
        m_handle.promise().Ended = std::move(ended);
        m_handle.resume();
    }
    bool Valid() const { return static_cast<bool>(m_handle); }
    bool Done() const { return m_handle && m_handle.done(); }
    // The result of a task that has finished.
    template <typename U = T>
        requires(!std::is_void_v<U>)
    const U& Result() const {
        return *m_handle.promise().Value;
    }
    // Ends the coroutine wherever it waits.
    void Reset() {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }

    // Awaiting a task runs it; the awaiter goes on when it has finished.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiter) noexcept {
        m_handle.promise().Continuation = awaiter;
        return m_handle;
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_handle.promise().Value);
    }

private:
    Handle m_handle;
};

namespace detail {

template <typename T> Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

} // namespace detail

} // namespace kelvora
