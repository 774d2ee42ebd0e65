/*
 * Writes and reads a rectangle as geometry text and as a comma list. The parsers consume their
 * input piece by piece through TakeDigits and TakeOffset and work in 64 bits. They accept a result
 * only when every edge fits a 32-bit coordinate and no text is left over.
 */
#include "selection/BoundsText.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "texts/MainWindowTexts.h"
#include "util/Placement.h"

namespace quorvel {

namespace {

constexpr std::int64_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Max32 = std::numeric_limits<std::int32_t>::max();

// Digits only (no sign) at the front of `text`, consumed; up to 2^31, the
// magnitude of the lowest offset.
std::optional<std::int64_t> TakeDigits(std::string_view& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars for a signed type accepts a leading minus, so a minus is refused afterwards. On
    // empty text from_chars fails first, so text.front() is never read there.
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p == text.data() || text.front() == '-' || value > Max32 + 1)
        return std::nullopt;
    text.remove_prefix(std::size_t(p - text.data()));
    return value;
}

// "+N", "-N" or "+-N" at the front of `text`, consumed.
std::optional<std::int64_t> TakeOffset(std::string_view& text) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
    bool negative = text.front() == '-';
    text.remove_prefix(1);
    // A '+' followed by '-' makes the offset negative, so "+-10" reads -10. A second '-' after a
    // '-' is left in place, and TakeDigits then rejects it.
    if (!negative && !text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const auto digits = TakeDigits(text);
    if (!digits) return std::nullopt;
    return negative ? -*digits : *digits;
}

std::string SignedText(std::int64_t value) {
    // Zero reads "+0". The value comes from an int32 and is negated in 64 bits, so -2^31 gives
    // "-2147483648".
    return (value < 0 ? "-" : "+") + std::to_string(value < 0 ? -value : value);
}

} // namespace

std::string GeometryText(const TRect& r) {
    const TRect o = NormalizeRect(r);
    // Width and height are inclusive counts, so 10..109 gives 100. The 64-bit sums keep a span
    // across the whole int32 range from overflowing.
    const std::int64_t width = std::int64_t(o.Right) - o.Left + 1;
    const std::int64_t height = std::int64_t(o.Bottom) - o.Top + 1;
    return std::to_string(width) + "x" + std::to_string(height) + SignedText(o.Left) +
           SignedText(o.Top);
}

std::string SelectionSpokenText(const std::optional<TRect>& selection) {
    if (!selection) return Tr(sNoSelectionSpoken);
    const TRect o = NormalizeRect(*selection);
    const long long width = std::int64_t(o.Right) - o.Left + 1;
    const long long height = std::int64_t(o.Bottom) - o.Top + 1;
    return Format(sSelectionSpokenFmt, {o.Left, o.Top, width, height});
}

std::optional<TRect> ParseGeometry(std::string_view text) {
    const auto width = TakeDigits(text);
    if (!width || text.empty() || (text.front() != 'x' && text.front() != 'X')) return std::nullopt;
    text.remove_prefix(1);
    const auto height = TakeDigits(text);
    if (!height) return std::nullopt;
    const auto x = TakeOffset(text);
    if (!x) return std::nullopt;
    const auto y = TakeOffset(text);
    if (!y || !text.empty() || *width < 1 || *height < 1) return std::nullopt;
    // For "3x2+-5-1": x is -5, y is -1, right is -5 + 3 - 1 = -3 and bottom is -1 + 2 - 1 = 0.
    const std::int64_t right = *x + *width - 1, bottom = *y + *height - 1;
    if (*x < Min32 || *y < Min32 || right > Max32 || bottom > Max32) return std::nullopt;
    return TRect{std::int32_t(*x), std::int32_t(*y), std::int32_t(right), std::int32_t(bottom)};
}

std::string BoundsListText(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

std::optional<TRect> ParseBoundsList(std::string_view text) {
    std::int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        const char* end = text.data() + text.size();
        std::int64_t value = 0;
        // Each value may carry a minus sign. A plus sign is refused because from_chars reads none,
        // and so is a space around the commas. The rectangle is kept as given, not normalized.
        const auto [p, ec] = std::from_chars(text.data(), end, value);
        if (ec != std::errc() || p == text.data() || value < Min32 || value > Max32)
            return std::nullopt;
        v[i] = std::int32_t(value);
        text.remove_prefix(std::size_t(p - text.data()));
        if (i < 3) {
            if (text.empty() || text.front() != ',') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return std::nullopt;
    return TRect{v[0], v[1], v[2], v[3]};
}

} // namespace quorvel
