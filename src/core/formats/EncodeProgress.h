#pragma once
// How far a save has come, and a stop asked for from another thread.
//
// The encoders report the rows they have passed on through RowsEncoded(),
// which also ends the encode (EAbort) once a stop was asked for. The
// encoders are not handed the object: EncodeProgressScope makes it the one
// of the calling thread, so the encoders' signatures stay as they are.

#include "util/Exception.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quorvel {

// A save stopped by the user: not a failure, nothing was written.
QUORVEL_DECLARE_EXCEPTION(EAbort, Exception)

class EncodeProgress {
public:
    void setTotal(std::int64_t rows) { total_ = rows; }
    std::int64_t total() const { return total_; }
    std::int64_t done() const { return done_.load(std::memory_order_relaxed); }
    // 0..100.
    int percent() const;

    // Counts rows passed on; throws EAbort once a stop was asked for.
    void addRows(std::int64_t rows);
    // For encoders that know only a share: the rows done so far, at least.
    void reachRows(std::int64_t rows);
    // Throws EAbort once a stop was asked for.
    void check() const;

    // The user is being asked whether to stop: a finished file waits in
    // waitBeforeCommit() until answer() is given.
    void asking();
    // The answer: true stops the save (the file is never put in place).
    void answer(bool stop);
    bool stopAsked() const { return stop_.load(); }

    // Called once every byte is written, before the file replaces its
    // destination: waits while the question is open, then throws EAbort if
    // the answer was to stop.
    void waitBeforeCommit();

private:
    std::int64_t total_ = 0;
    std::atomic<std::int64_t> done_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable answered_;
    bool asking_ = false;
};

// The progress the encoders on this thread report to while it lives.
class EncodeProgressScope {
public:
    explicit EncodeProgressScope(EncodeProgress* progress);
    ~EncodeProgressScope();
    EncodeProgressScope(const EncodeProgressScope&) = delete;
    EncodeProgressScope& operator=(const EncodeProgressScope&) = delete;

private:
    EncodeProgress* previous_;
};

// The progress of this thread's encode, or nullptr.
EncodeProgress* CurrentEncodeProgress();

// For the encoders: rows passed on (a no-op without a progress).
inline void RowsEncoded(std::int64_t rows) {
    if (EncodeProgress* p = CurrentEncodeProgress()) p->addRows(rows);
}

} // namespace quorvel
