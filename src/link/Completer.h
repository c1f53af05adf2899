#pragma once
// A one-shot completion that coroutines can await: set (or failed) at most once; later attempts
// are ignored. The awaiting coroutine is resumed from its own thread's event loop, never from
// inside the code that completes it.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace morvel {

class CompletionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T>
class Completer {
public:
    struct State {
        QPointer<QObject> context;
        std::optional<T> value;
        std::optional<QString> error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // `context` decides the thread and event loop on which waiters are resumed.
    explicit Completer(QObject* context) : state(std::make_shared<State>()) { state->context = context; }

    bool isCompleted() const { return state->value.has_value() || state->error.has_value(); }

    bool complete(T value) {
        if (isCompleted()) return false;
        state->value = std::move(value);
        resumeAll();
        return true;
    }

    bool fail(const QString& error) {
        if (isCompleted()) return false;
        state->error = error;
        resumeAll();
        return true;
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value() || state->error.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const {
            if (state->error) throw CompletionError(state->error->toStdString());
            return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter{state}; }

private:
    void resumeAll() {
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto h : waiters) {
            if (state->context)
                QMetaObject::invokeMethod(
                    state->context, [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> state;
};

}  // namespace morvel
