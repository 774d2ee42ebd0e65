// RxGIF_Graph: colour reduction to 256 colours by a histogram of masked colours.
//
// The histogram holds at most 2049 colours. When one more turns up, one low
// bit is taken off a mask and the histogram is rebuilt from the first pixel.
// Rebuilding equals merging the entries met so far under the new masks (they
// are kept in order of first appearance, and a coarse colour first appears
// with its first fine colour), so the scan goes on from where it stopped
// instead of starting again.

#include "formats/RxGIF.h"
#include "formats/WorkProgress.h"

#include <algorithm>
#include <limits>

namespace quorvel {

namespace {

constexpr std::size_t kMaxEntries = 2049;
constexpr std::size_t kSlots = 8192; // power of two, >= 4 x the entries
constexpr std::uint32_t kEmpty = 0;  // slots hold colour + 1

std::size_t HashColor(std::uint32_t color) noexcept {
    return std::size_t((color * 2654435761u) >> (32 - 13));
}

struct Histogram {
    std::vector<std::uint32_t> colors; // masked 0x00RRGGBB, in order of first appearance
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> keys = std::vector<std::uint32_t>(kSlots, kEmpty);
    std::vector<std::uint16_t> entryOf = std::vector<std::uint16_t>(kSlots, 0);

    void clear() {
        colors.clear();
        counts.clear();
        std::fill(keys.begin(), keys.end(), kEmpty);
    }
    // Index of the colour's entry, a new one when there is room, else -1.
    int findOrAdd(std::uint32_t color, std::uint32_t count) {
        std::size_t slot = HashColor(color);
        for (;;) {
            const std::uint32_t k = keys[slot];
            if (k == color + 1) {
                counts[entryOf[slot]] += count;
                return entryOf[slot];
            }
            if (k == kEmpty) break;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (colors.size() == kMaxEntries) return -1;
        keys[slot] = color + 1;
        entryOf[slot] = std::uint16_t(colors.size());
        colors.push_back(color);
        counts.push_back(count);
        return int(colors.size() - 1);
    }
};

struct Masks {
    std::uint8_t red = 255, green = 255, blue = 255;
    std::uint32_t word() const noexcept {
        return (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
    }
    // Starting from equal masks this takes bits off blue, red, green in turn.
    void coarsen() noexcept {
        if (red < green)
            green = std::uint8_t(green << 1);
        else if (red > blue)
            red = std::uint8_t(red << 1);
        else
            blue = std::uint8_t(blue << 1);
    }
};

} // namespace

std::size_t GifColorReduction::slotOf(std::uint32_t color) const noexcept {
    std::size_t slot = HashColor(color) & slotMask_;
    while (keys_[slot] != color + 1 && keys_[slot] != kEmpty) slot = (slot + 1) & slotMask_;
    return slot;
}

GifColorReduction::GifColorReduction(const Picture& picture, int colours) {
    const std::size_t used = std::size_t(std::clamp(colours, 1, 256));
    Histogram hist;
    Masks masks;
    std::uint32_t mask = masks.word();

    // The 24-bit image of the platform is bottom-up: the last row comes first.
    std::uint32_t lastColor = std::numeric_limits<std::uint32_t>::max();
    int lastEntry = -1;
    WorkProgress* progress = CurrentWorkProgress();
    for (std::int32_t y = picture.height() - 1; y >= 0; --y) {
        if (progress) progress->check(); // counting colours can take a while too
        const std::uint32_t* row = picture.row(y);
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const std::uint32_t color = row[x] & mask;
            if (color == lastColor) {
                ++hist.counts[std::size_t(lastEntry)];
                continue;
            }
            int entry = hist.findOrAdd(color, 1);
            if (entry < 0) {
                // One colour too many: coarser masks over everything met so far.
                std::vector<std::uint32_t> colors = std::move(hist.colors);
                std::vector<std::uint32_t> counts = std::move(hist.counts);
                colors.push_back(color);
                counts.push_back(1);
                bool fits;
                do {
                    masks.coarsen();
                    mask = masks.word();
                    hist.clear();
                    fits = true;
                    for (std::size_t i = 0; i < colors.size() && fits; ++i)
                        fits = hist.findOrAdd(colors[i] & mask, counts[i]) >= 0;
                } while (!fits);
                lastColor = std::numeric_limits<std::uint32_t>::max();
                continue;
            }
            lastColor = color;
            lastEntry = entry;
        }
    }
    mask_ = mask;

    // The most frequent colours become the palette, in order of frequency
    // (the earlier entry first on equal counts); the rest of it is gray.
    const std::size_t entries = hist.colors.size();
    std::vector<int> paletteIndex(entries, -1);
    std::vector<std::uint32_t> counts = hist.counts;
    palette_.Count = 256;
    for (auto& c : palette_.Colors) c = GifRgb{128, 128, 128};
    for (std::size_t i = 0; i < used && i < entries; ++i) {
        std::size_t best = 0;
        std::uint32_t bestCount = 0;
        for (std::size_t e = 0; e < entries; ++e)
            if (counts[e] > bestCount) {
                bestCount = counts[e];
                best = e;
            }
        paletteIndex[best] = int(i);
        counts[best] = 0;
        const std::uint32_t c = hist.colors[best];
        palette_.Colors[i] = GifRgb{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
    }
    // Colours left over go to the nearest palette entry (the first on ties).
    for (std::size_t e = 0; e < entries; ++e) {
        if (counts[e] == 0) continue;
        const int r = int(hist.colors[e] >> 16 & 255), g = int(hist.colors[e] >> 8 & 255),
                  b = int(hist.colors[e] & 255);
        int best = 0, bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < int(used); ++i) {
            const GifRgb& p = palette_.Colors[std::size_t(i)];
            const int db = b - p.blue, dg = g - p.green, dr = r - p.red;
            const int d = db * db + dg * dg + dr * dr;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        paletteIndex[e] = best;
    }

    // Lookup from masked colour to palette index for the coding pass.
    std::size_t slots = 1;
    while (slots < entries * 4) slots <<= 1;
    slotMask_ = std::uint32_t(slots - 1);
    keys_.assign(slots, kEmpty);
    indices_.assign(slots, 0);
    for (std::size_t e = 0; e < entries; ++e) {
        const std::size_t slot = slotOf(hist.colors[e]);
        keys_[slot] = hist.colors[e] + 1;
        indices_[slot] = std::uint8_t(paletteIndex[e]);
    }
}

void GifColorReduction::mapRow(const std::uint32_t* row, std::int32_t width,
                               std::uint8_t* indices) const {
    std::uint32_t lastColor = std::numeric_limits<std::uint32_t>::max();
    std::uint8_t lastIndex = 0;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t color = row[x] & mask_;
        if (color != lastColor) {
            lastColor = color;
            lastIndex = indices_[slotOf(color)];
        }
        indices[x] = lastIndex;
    }
}

} // namespace quorvel
