#pragma once
// How far a long piece of work (a save, a reduction) has come, and a stop
// asked for from another thread.
//
// The workers report the rows they have passed on through RowsDone(), which
// also ends the work (EAbort) once a stop was asked for. The encoders are not
// handed the object: WorkProgressScope makes it the one of the calling
// thread, so the encoders' signatures stay as they are.

#include "util/Exception.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace quorvel {

// Work stopped by the user: not a failure; a save has written nothing.
QUORVEL_DECLARE_EXCEPTION(EAbort, Exception)

class WorkProgress {
public:
    // The rows of the present part of the work (the whole work while there
    // is one part); total() is the work's whole.
    void setTotal(std::int64_t rows) { total_ = base_ + rows; }
    std::int64_t total() const { return total_; }
    std::int64_t partTotal() const { return total_ - base_; }
    // The work goes on with another part (a save's encoding after its block's
    // copy): what is done stays counted, and setTotal, partTotal and
    // reachRows count the new part's rows on from there.
    void beginPart() { base_ = done(); }
    std::int64_t done() const { return done_.load(std::memory_order_relaxed); }

    // Counts rows passed on; throws EAbort once a stop was asked for.
    void addRows(std::int64_t rows);
    // For encoders that know only a share: the part's rows done so far, at least.
    void reachRows(std::int64_t rows);
    // Throws EAbort once a stop was asked for.
    void check() const;

    // The user is about to be asked whether to stop: a finished file waits
    // in waitBeforeCommit() until answer() is given. False once the work is
    // past that point: it can no longer be stopped, and nothing is to be asked.
    bool asking();
    // The answer: true stops the work (a save's file is never put in place).
    // A stop past the commit point changes nothing.
    void answer(bool stop);
    bool stopAsked() const { return stop_.load(); }

    // The point of no return, once every byte is written and before the file
    // replaces its destination: waits while the question is open, then throws
    // EAbort if the answer was to stop. Work with no such point of its own
    // passes it when it ends. Passing it again does nothing.
    void waitBeforeCommit();

private:
    std::int64_t total_ = 0;
    // Done before the present part; set and read on the worker only.
    std::int64_t base_ = 0;
    std::atomic<std::int64_t> done_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable answered_;
    bool asking_ = false;
    bool committed_ = false;
    std::atomic<bool> rowsReported_{false};

    void firstRows();
};

// Known points of a piece of work where a test can hold it.
enum class WorkHoldPoint {
    // The work has reported its first rows (a save has written some, a reader
    // has read some): the progress window is up and its gauge moves.
    FirstRows,
    // The work behind the progress window has returned (a save's file is in
    // place) and the window has not yet heard of it.
    Finished,
    // Each time the work reports how far it has come (rows or input).
    EachReport,
};

// For tests only: `hold` runs on the worker each time a piece of work reaches
// `point` and may block until the test lets it go; afterwards a stop answered
// meanwhile ends the work as usual. An empty function removes it. Inert while
// none is set. For the end-to-end tests the program takes one from the
// environment: QUORVEL_TEST_HOLD=first-rows:FILE holds the work there while
// FILE exists.
void SetWorkHoldForTests(WorkHoldPoint point, std::function<void()> hold);
// Where the work passes a point that is not its own rows' (Finished).
void ReachWorkHoldPoint(WorkHoldPoint point);

// The progress the work on this thread reports to while it lives.
class WorkProgressScope {
public:
    explicit WorkProgressScope(WorkProgress* progress);
    ~WorkProgressScope();
    WorkProgressScope(const WorkProgressScope&) = delete;
    WorkProgressScope& operator=(const WorkProgressScope&) = delete;

private:
    WorkProgress* previous_;
};

// The progress of this thread's work, or nullptr.
WorkProgress* CurrentWorkProgress();

// For the workers: rows passed on (a no-op without a progress).
inline void RowsDone(std::int64_t rows) {
    if (WorkProgress* p = CurrentWorkProgress()) p->addRows(rows);
}

// The bytes a reader decodes on this thread while it lives. A reader says how
// far it has read them with InputReached(); that counts as work done (a unit
// a byte) and, every few megabytes, hands the offset to `consumed` so that
// what lies before can be let go (at the first report too, and then every
// `step` bytes when one is given).
class InputWatch {
public:
    InputWatch(const std::uint8_t* begin, std::size_t size,
               std::function<void(std::size_t)> consumed, std::size_t step = 0);
    ~InputWatch();
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    void reached(const std::uint8_t* at);
    // A reader whose output tells its way better than its input (many rows
    // out of a few bytes): `done` of `total` counts as that share of the input.
    void reachedShare(std::uint64_t done, std::uint64_t total);

private:
    const std::uint8_t* begin_;
    std::size_t size_;
    std::function<void(std::size_t)> consumed_;
    std::size_t step_;
    std::size_t nextTell_ = 0; // the first report is told at once
    InputWatch* previous_;
};

InputWatch* CurrentInputWatch();

// For the readers: every byte before `at` (inside the bytes being decoded) is
// read for good. Throws EAbort once a stop was asked for.
inline void InputReached(const std::uint8_t* at) {
    if (InputWatch* w = CurrentInputWatch()) w->reached(at);
}

// For the readers: `done` of the `total` units of their output are made.
// Throws EAbort once a stop was asked for.
inline void OutputReached(std::uint64_t done, std::uint64_t total) {
    if (InputWatch* w = CurrentInputWatch()) w->reachedShare(done, total);
}

} // namespace quorvel
