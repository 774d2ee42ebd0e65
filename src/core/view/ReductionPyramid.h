#pragma once
// The pyramid of reductions the zoomed-out view draws from: the picture at
// 1/2, 1/4, 1/8 and 1/16, each by area (HalveByArea: every picture pixel
// counts), each made from the one before, built once per picture on a worker
// thread while the 1:1 view is already in use.
//
// Level k is HalvedExtent(side, k) a side, so its pixel (x, y) is exactly the
// block of picture pixels the zoomed-out view's screen pixel (x, y) stands for
// (ZoomMapping's PictureAt). Together the levels take about a third of the
// picture (1/4 + 1/16 + 1/64 + 1/256 < 1/3, a little more where odd sides
// round up). No level is made below one pixel: once a level is 1 x 1 it is
// also every coarser one.
//
// The working picture holds the selection's frame in its own pixels, and the
// window's thread changes them while the worker reads them. So the worker
// reads the picture's rows under a lock, held from one row to the next, and a
// row the frame crosses from a copy with the frame taken out; the window
// changes the picture's pixels only inside changeSource, which waits at most
// for the row being averaged, holds the lock, and is told the frame that is
// in the pixels afterwards.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "formats/Picture.h"
#include "util/Geometry.h"

namespace quorvel {

class ReductionPyramid {
public:
    static constexpr int MaxLevel = 4; // 1/16

    // Called on the worker each time a level is ready (1 .. MaxLevel), for
    // the window to post itself a repaint. It must not destroy the pyramid.
    using LevelReady = std::function<void(int level)>;

    // Starts the worker. `picture` must outlive the pyramid, keep its size,
    // and have its pixels changed only through changeSource; `frame` is the
    // drawable frame in its pixels now (Selection::Frame()), if any.
    explicit ReductionPyramid(const Picture& picture, std::optional<TRect> frame = std::nullopt,
                              LevelReady levelReady = nullptr);
    // Stops the worker and waits for it.
    ~ReductionPyramid();
    ReductionPyramid(const ReductionPyramid&) = delete;
    ReductionPyramid& operator=(const ReductionPyramid&) = delete;

    // Runs `change` while the worker reads no picture pixel. It may change
    // the pixels (any Selection call that draws or erases the frame) and
    // returns the drawable frame in them afterwards (Selection::Frame()).
    void changeSource(const std::function<std::optional<TRect>()>& change);

    // Asks the worker to stop at its next row; returns at once.
    void stop();
    // Waits until the worker has ended (built everything, stopped, or failed).
    void wait();

    // What to draw the zoom 2^exponent from: the level nearest to it that is
    // ready, coming from the picture's side (levels are made finest first, so
    // any coarser one is never ready before it), else the picture itself.
    // `level` is its step (0: the picture); the window reduces it further by
    // 2^(-exponent - level) until the exponent's own level is ready. A level
    // of 1 x 1 stands for every coarser one.
    struct Source {
        const Picture* picture = nullptr;
        int level = 0;
    };
    Source bestFor(int exponent) const;
    // How many levels are ready (they are 1 .. readyLevels()).
    int readyLevels() const noexcept { return ready_.load(std::memory_order_acquire); }
    // How many levels this picture gets: MaxLevel, fewer for a tiny picture.
    int plannedLevels() const noexcept { return planned_; }
    bool finished() const noexcept { return ended_.load(std::memory_order_acquire); }
    // The build ended early: stopped, or no memory for a level (the view
    // draws from the finer levels and the picture).
    bool incomplete() const noexcept { return finished() && readyLevels() < planned_; }

    // The bytes the ready levels hold.
    std::size_t bytes() const;
    // The bytes all planned levels take for a picture of this size.
    static std::size_t PlannedBytes(std::int32_t width, std::int32_t height);
    static int PlannedLevels(std::int32_t width, std::int32_t height);

private:
    void build(std::stop_token stop);

    const Picture& picture_;
    const int planned_;
    LevelReady levelReady_;
    std::mutex sourceMutex_;
    std::optional<TRect> frame_;  // guarded by sourceMutex_
    std::atomic<int> waiting_{0}; // changeSource calls waiting for sourceMutex_
    // Slot k - 1 is written once by the worker before ready_ reaches k, then
    // never again.
    std::vector<Picture> levels_;
    std::atomic<int> ready_{0};
    std::atomic<bool> ended_{false};
    // Last: started when everything above is in place, joined first.
    std::jthread worker_;
};

} // namespace quorvel
