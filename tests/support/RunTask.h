#pragma once

#include "QtPrinters.h"

#include <QCoroTask>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Running coroutines to their end inside a test. QCoro::waitFor never returns when the task throws;
// these helpers catch inside the task and rethrow outside, and turn a hang into a test failure.

// Long enough for any real request on a loopback address, short of ctest's own timeout.
inline constexpr std::chrono::milliseconds testSafetyTimeout{20000};

// Thrown when a helper cannot go on (the safety timeout ran out, a task did not fail); the failure
// is already recorded with the test.
class TestGaveUp : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Spins the event loop (deferred deletes included) until done() holds. Records a failure and throws
// TestGaveUp when timeout runs out first.
void runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = testSafetyTimeout);

// Spins the event loop until no request of the application's network is under way, or quietly
// gives up after timeout. A Store that goes while a request is in flight leaves the coroutines
// awaiting it suspended for good, which LeakSanitizer reports at the end of the process as leaks;
// end-to-end tests call this before their Store goes, while the server still answers.
void runUntilRequestsEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));

namespace testsupport {

template <class T>
struct Outcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Outcome<void> {
    bool finished = false;
    std::exception_ptr error;
};

// Owns the task in its own frame: should the test give up on it, the task can still finish later
// without writing into a gone stack frame.
template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}

}  // namespace testsupport

// Runs task to its end and gives its result, or rethrows what it threw.
template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = testSafetyTimeout)
{
    auto outcome = std::make_shared<testsupport::Outcome<T>>();
    testsupport::drive(std::move(task), outcome);
    runUntil([&] { return outcome->finished; }, timeout);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Runs task to its end and gives the error of type E that it failed with. When it succeeded, records
// a failure and throws TestGaveUp; any other error passes through.
template <class E, class T>
E runTaskFailing(QCoro::Task<T> task, std::chrono::milliseconds timeout = testSafetyTimeout)
{
    try {
        runTask(std::move(task), timeout);
    } catch (const E& error) {
        return error;
    }
    ADD_FAILURE() << "the task succeeded where it should have failed";
    throw TestGaveUp("the task did not fail");
}
