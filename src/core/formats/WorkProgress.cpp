#include "formats/WorkProgress.h"

#include <algorithm>

namespace quorvel {

namespace {
thread_local WorkProgress* current = nullptr;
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

void WorkProgress::asking() {
    const std::lock_guard<std::mutex> lock(mutex_);
    asking_ = true;
}

void WorkProgress::answer(bool stop) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        asking_ = false;
        if (stop) stop_ = true;
    }
    answered_.notify_all();
}

void WorkProgress::waitBeforeCommit() {
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait(lock, [this] { return !asking_; });
    lock.unlock();
    check();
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

} // namespace quorvel
