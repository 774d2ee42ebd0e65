#include "view/ReductionPyramid.h"

#include <algorithm>
#include <cstring>

#include "formats/Reduction.h"
#include "selection/Selection.h"

namespace quorvel {

namespace {

// Thrown from the row source to leave the reduction at once.
struct Stopped {};

} // namespace

int ReductionPyramid::PlannedLevels(std::int32_t width, std::int32_t height) {
    int levels = 0;
    while (levels < MaxLevel &&
           (HalvedExtent(width, levels) > 1 || HalvedExtent(height, levels) > 1))
        ++levels;
    return levels;
}

std::size_t ReductionPyramid::PlannedBytes(std::int32_t width, std::int32_t height) {
    std::size_t bytes = 0;
    for (int k = 1; k <= PlannedLevels(width, height); ++k)
        bytes += std::size_t(HalvedExtent(width, k)) * std::size_t(HalvedExtent(height, k)) * 4;
    return bytes;
}

ReductionPyramid::ReductionPyramid(const Picture& picture, std::optional<TRect> frame,
                                   LevelReady levelReady)
    : picture_(picture),
      planned_(picture.empty() ? 0 : PlannedLevels(picture.width(), picture.height())),
      levelReady_(std::move(levelReady)), frame_(frame), levels_(std::size_t(planned_)) {
    worker_ = std::jthread([this](std::stop_token stop) { build(stop); });
}

ReductionPyramid::~ReductionPyramid() {
    stop();
    wait();
}

void ReductionPyramid::changeSource(const std::function<std::optional<TRect>()>& change) {
    // Told first, so that the worker lets the lock go at its next row.
    struct Waiting {
        std::atomic<int>& count;
        explicit Waiting(std::atomic<int>& c) : count(c) { count.fetch_add(1); }
        ~Waiting() {
            count.fetch_sub(1);
            count.notify_all();
        }
    } waiting(waiting_);
    std::lock_guard<std::mutex> lock(sourceMutex_);
    frame_ = change();
}

void ReductionPyramid::stop() {
    worker_.request_stop();
}

void ReductionPyramid::wait() {
    if (worker_.joinable()) worker_.join();
}

ReductionPyramid::Source ReductionPyramid::bestFor(int exponent) const {
    const int wanted = std::clamp(-exponent, 0, MaxLevel);
    const int level = std::min(wanted, readyLevels());
    if (level == 0) return {&picture_, 0};
    return {&levels_[std::size_t(level - 1)], level};
}

std::size_t ReductionPyramid::bytes() const {
    std::size_t total = 0;
    for (int k = 0; k < readyLevels(); ++k)
        total += std::size_t(levels_[std::size_t(k)].width()) *
                 std::size_t(levels_[std::size_t(k)].height()) * 4;
    return total;
}

void ReductionPyramid::build(std::stop_token stop) {
    const std::int32_t width = picture_.width(), height = picture_.height();
    try {
        const auto check = [&stop] {
            if (stop.stop_requested()) throw Stopped{};
        };
        Picture copy; // a picture row with the frame taken out
        if (planned_ > 0) copy = Picture(width, 1, Picture::UnsetPixels{});
        // Held from one row to the next, as the averager reads a row until it
        // asks for the next one; let go between rows while the window waits
        // for it, which then comes first.
        std::unique_lock<std::mutex> reading(sourceMutex_, std::defer_lock);
        const auto pictureRow = [&](int y) -> const std::uint32_t* {
            if (reading.owns_lock() && waiting_.load() > 0) reading.unlock();
            check();
            if (!reading.owns_lock()) {
                for (int w = waiting_.load(); w > 0; w = waiting_.load()) waiting_.wait(w);
                reading.lock();
            }
            if (!frame_ || y < frame_->Top || y > frame_->Bottom) return picture_.row(y);
            // The frame's dots invert alike wherever they lie: toggled again
            // in the row's own coordinates, the pixels are the picture's.
            std::memcpy(copy.data(), picture_.row(y), picture_.bytesPerLine());
            ToggleFramePixels(copy,
                              {frame_->Left, frame_->Top - y, frame_->Right, frame_->Bottom - y});
            return copy.data();
        };
        for (int k = 1; k <= planned_; ++k) {
            Picture level;
            if (k == 1) {
                level = HalveByArea(width, height, 0, pictureRow);
                if (reading.owns_lock()) reading.unlock();
            } else {
                const Picture& finer = levels_[std::size_t(k - 2)];
                level = HalveByArea(width, height, k - 1, [&](int y) {
                    check();
                    return finer.row(y);
                });
            }
            levels_[std::size_t(k - 1)] = std::move(level);
            ready_.store(k, std::memory_order_release);
            if (levelReady_) levelReady_(k);
        }
    } catch (const Stopped&) {
    } catch (const std::exception&) {
        // No memory for a level: the view draws from what is ready.
    }
    ended_.store(true, std::memory_order_release);
}

} // namespace quorvel
