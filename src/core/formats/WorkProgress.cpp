/*
 * Tracks how far a piece of work has come and lets another thread stop it up to the moment it
 * commits. Thread-local pointers, set and restored by nesting scope objects, give code deep in a
 * decoder the current WorkProgress and InputWatch. The stop handshake runs in order: asking marks
 * a pending question unless already committed, answer clears it and sets the stop only before the
 * commit, and waitBeforeCommit waits out any pending question, throws if stopped, then commits.
 * Test holds, set by call or environment, make the work wait at chosen points.
 */
#include "formats/WorkProgress.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace quorvel {

namespace {
// Thread-local, so each thread sees only the scopes it opened; each scope restores the pointer it
// found.
thread_local WorkProgress* current = nullptr;
thread_local InputWatch* currentInput = nullptr;
// How much more input is read before the bytes behind are let go.
constexpr std::size_t kReleaseStep = std::size_t(8) << 20;

constexpr std::size_t kHoldPoints = 3;
std::mutex holdMutex;
// One hold per point, indexed by the point's enum value.
std::function<void()> holds[kHoldPoints];
// Read without the lock on every piece of work: nothing set, nothing to do.
std::atomic<bool> anyHold{false};

// QUORVEL_TEST_HOLD=first-rows:FILE, for the end-to-end tests, which cannot
// call in: the work waits at its first rows while FILE exists.
void HoldFromEnvironment() {
    const char* value = std::getenv("QUORVEL_TEST_HOLD");
    constexpr std::string_view kFirstRows = "first-rows:";
    // A missing variable or another prefix leaves the holds untouched.
    if (!value || std::string_view(value).substr(0, kFirstRows.size()) != kFirstRows) return;
    const std::filesystem::path file(value + kFirstRows.size());
    SetWorkHoldForTests(WorkHoldPoint::FirstRows, [file] {
        std::error_code error;
        // The error_code overload never throws; an error counts as the file being gone and ends
        // the wait.
        while (std::filesystem::exists(file, error))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
}

void ReachHoldPoint(WorkHoldPoint point) {
    // Read once per process, at the first hold point reached, through thread-safe static
    // initialisation.
    static const bool environmentRead = (HoldFromEnvironment(), true);
    (void)environmentRead;
    if (!anyHold.load(std::memory_order_acquire)) return;
    std::function<void()> hold;
    {
        const std::lock_guard<std::mutex> lock(holdMutex);
        // Copied under the lock and run outside it, so a long hold never blocks
        // SetWorkHoldForTests.
        hold = holds[std::size_t(point)];
    }
    if (hold) hold();
}
} // namespace

void SetWorkHoldForTests(WorkHoldPoint point, std::function<void()> hold) {
    const std::lock_guard<std::mutex> lock(holdMutex);
    holds[std::size_t(point)] = std::move(hold);
    anyHold =
        std::any_of(std::begin(holds), std::end(holds), [](const auto& h) { return bool(h); });
}

void WorkProgress::addRows(std::int64_t rows) {
    done_.fetch_add(rows, std::memory_order_relaxed);
    if (rows > 0) firstRows();
    ReachHoldPoint(WorkHoldPoint::EachReport);
    check();
}

void WorkProgress::reachRows(std::int64_t rows) {
    // Absolute against base_, and done_ only ever rises: with base_ 1000 and rows 250 the target
    // is 1250, and a done_ of 1300 stays as it is.
    rows += base_;
    std::int64_t seen = done_.load(std::memory_order_relaxed);
    while (seen < rows && !done_.compare_exchange_weak(seen, rows)) {
    }
    if (rows > 0) firstRows();
    ReachHoldPoint(WorkHoldPoint::EachReport);
    check();
}

void WorkProgress::firstRows() {
    // The relaxed load skips the exchange once set; the exchange lets exactly one caller reach the
    // FirstRows hold.
    if (rowsReported_.load(std::memory_order_relaxed) || rowsReported_.exchange(true)) return;
    ReachHoldPoint(WorkHoldPoint::FirstRows);
}

void WorkProgress::check() const {
    if (stop_.load()) throw EAbort("Operation aborted");
}

bool WorkProgress::asking() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (committed_) return false;
    asking_ = true;
    return true;
}

void WorkProgress::answer(bool stop) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        asking_ = false;
        // A stop that comes after the commit is dropped.
        if (stop && !committed_) stop_ = true;
    }
    answered_.notify_all();
}

void WorkProgress::waitBeforeCommit() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (committed_) return;
    answered_.wait(lock, [this] { return !asking_; });
    check();
    // Decided under the lock: a question is either answered before this or
    // never asked.
    committed_ = true;
}

WorkProgressScope::WorkProgressScope(WorkProgress* progress) : previous_(current) {
    current = progress;
}

WorkProgressScope::~WorkProgressScope() {
    current = previous_;
}

WorkProgress* CurrentWorkProgress() {
    return current;
}

void ReachWorkHoldPoint(WorkHoldPoint point) {
    ReachHoldPoint(point);
}

InputWatch::InputWatch(const std::uint8_t* begin, std::size_t size,
                       std::function<void(std::size_t)> consumed, std::size_t step)
    : begin_(begin), size_(size), consumed_(std::move(consumed)), step_(step ? step : kReleaseStep),
      previous_(currentInput) {
    currentInput = this;
}

InputWatch::~InputWatch() {
    currentInput = previous_;
}

void InputWatch::reached(const std::uint8_t* at) {
    // Pointers outside the watched bytes are ignored; the end itself counts.
    if (at < begin_ || at > begin_ + size_) return;
    const auto offset = std::size_t(at - begin_);
    if (WorkProgress* p = CurrentWorkProgress()) p->reachRows(std::int64_t(offset));
    if (consumed_ && offset >= nextTell_) {
        // consumed_ is called again only once the offset passes nextTell_: reached at 9 MiB with
        // an 8 MiB step, the next call comes at 17 MiB or beyond.
        consumed_(offset);
        nextTell_ = offset + step_;
    }
}

void InputWatch::reachedShare(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return;
    done = std::min(done, total);
    // A gauge needs no more than a double's 53 bits; size_ * done may not fit 64.
    const auto offset = std::uint64_t(double(size_) * (double(done) / double(total)));
    if (WorkProgress* p = CurrentWorkProgress()) p->reachRows(std::int64_t(offset));
}

InputWatch* CurrentInputWatch() {
    return currentInput;
}

} // namespace quorvel
