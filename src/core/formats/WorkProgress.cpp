#include "formats/WorkProgress.h"

#include <algorithm>

namespace quorvel {

namespace {
thread_local WorkProgress* current = nullptr;
thread_local InputWatch* currentInput = nullptr;
// How much more input is read before the bytes behind are let go.
constexpr std::size_t kReleaseStep = std::size_t(8) << 20;

std::mutex hookMutex;
WorkPointHook hook;
} // namespace

int WorkProgress::percent() const {
    if (total_ <= 0) return 0;
    const std::int64_t d = std::min(done(), total_);
    return int(d * 100 / total_);
}

void WorkProgress::addRows(std::int64_t rows) {
    done_.fetch_add(rows, std::memory_order_relaxed);
    check();
}

void WorkProgress::reachRows(std::int64_t rows) {
    std::int64_t seen = done_.load(std::memory_order_relaxed);
    while (seen < rows && !done_.compare_exchange_weak(seen, rows)) {
    }
    check();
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

void SetWorkPointHook(WorkPointHook h) {
    const std::lock_guard<std::mutex> lock(hookMutex);
    hook = std::move(h);
}

void PassWorkPoint(std::string_view point) {
    WorkPointHook h;
    {
        const std::lock_guard<std::mutex> lock(hookMutex);
        if (!hook) return;
        h = hook;
    }
    h(point);
}

InputWatch::InputWatch(const std::uint8_t* begin, std::size_t size,
                       std::function<void(std::size_t)> consumed)
    : begin_(begin), size_(size), consumed_(std::move(consumed)), previous_(currentInput) {
    currentInput = this;
}

InputWatch::~InputWatch() {
    currentInput = previous_;
}

void InputWatch::reached(const std::uint8_t* at) {
    if (at < begin_ || at > begin_ + size_) return;
    const auto offset = std::size_t(at - begin_);
    if (WorkProgress* p = CurrentWorkProgress()) p->reachRows(std::int64_t(offset));
    if (consumed_ && offset >= told_ + kReleaseStep) {
        consumed_(offset);
        told_ = offset;
    }
}

InputWatch* CurrentInputWatch() {
    return currentInput;
}

} // namespace quorvel
