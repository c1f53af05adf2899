#pragma once
// A lock for asynchronous flows on one thread: not re-entrant, granted in the order of the
// requests, no time-out. Waiting never blocks the thread; the holder releases it when the guard
// goes away.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <memory>

namespace morvel {

struct AsyncLockState {
    QPointer<QObject> context;
    bool locked = false;
    std::deque<std::coroutine_handle<>> queue;
};

class AsyncLock {
public:
    explicit AsyncLock(QObject* context) : state(std::make_shared<State>()) { state->context = context; }

    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<AsyncLockState> s);
        Guard(Guard&& o) noexcept : s(std::move(o.s)) {}
        Guard& operator=(Guard&& o) noexcept {
            release();
            s = std::move(o.s);
            return *this;
        }
        ~Guard() { release(); }
        void release();

    private:
        std::shared_ptr<AsyncLockState> s;
    };

    struct Awaiter {
        std::shared_ptr<AsyncLockState> s;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h);
        Guard await_resume();
    };

    // co_await lock.acquire() gives a Guard.
    Awaiter acquire() { return Awaiter{state}; }
    bool isLocked() const;
    std::size_t waiting() const;

private:
    using State = struct AsyncLockState;
    std::shared_ptr<State> state;
};

inline AsyncLock::Guard::Guard(std::shared_ptr<AsyncLockState> st) : s(std::move(st)) {}

inline void AsyncLock::Guard::release() {
    if (!s) return;
    auto st = std::move(s);
    s.reset();
    if (st->queue.empty()) {
        st->locked = false;
        return;
    }
    // Hand the lock straight to the next waiter (it stays locked), resumed from the event loop.
    auto next = st->queue.front();
    st->queue.pop_front();
    if (st->context) QTimer::singleShot(0, st->context, [next] { next.resume(); });
}

inline bool AsyncLock::Awaiter::await_ready() const noexcept {
    if (!s->locked && s->queue.empty()) {
        s->locked = true;
        return true;
    }
    return false;
}

inline void AsyncLock::Awaiter::await_suspend(std::coroutine_handle<> h) { s->queue.push_back(h); }

inline AsyncLock::Guard AsyncLock::Awaiter::await_resume() { return Guard(s); }

inline bool AsyncLock::isLocked() const { return state->locked; }

inline std::size_t AsyncLock::waiting() const { return state->queue.size(); }

}  // namespace morvel
