#include "util/Placement.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "texts/UnitTexts.h"

namespace quorvel {

TRect NormalizeRect(TRect r) {
    if (r.Right < r.Left) std::swap(r.Left, r.Right);
    if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
    return r;
}

TRect ClampSelection(TRect r, int width, int height, int minSize) {
    r = NormalizeRect(r);
    if (r.Left < 0) r.Left = 0;
    if (r.Top < 0) r.Top = 0;
    if (r.Right > width - 1) r.Right = width - 1;
    if (r.Bottom > height - 1) r.Bottom = height - 1;
    if (minSize != 0 && (minSize >= r.Right - r.Left || minSize >= r.Bottom - r.Top))
        return EmptySelection;
    return r;
}

std::pair<int, bool> ScaleToExtent(int oldExtent, int value, int newExtent) {
    // An empty old extent has no scale: keep the value rather than divide by 0.
    if (oldExtent == 0) return {value, newExtent != oldExtent};
    const long double scaled =
        static_cast<long double>(newExtent) / static_cast<long double>(oldExtent) * value + 0.5L;
    return {static_cast<int>(std::trunc(scaled)), newExtent != oldExtent};
}

int NegAbs(int value) {
    return value < 0 ? value : -value;
}

std::string FormatDuration(std::uint32_t ms, bool withAgo, bool zeroAsDigit) {
    if (ms == 0) return zeroAsDigit ? std::string("0") : Tr(sRunContinuously);

    const std::uint32_t millis = ms % 1000;
    const std::uint32_t seconds = ms / 1000 % 60;
    const std::uint32_t minutes = ms / 60000 % 60;
    const std::uint32_t hours = ms / 3600000 % 24;
    const std::uint32_t days = ms / 86400000;

    std::string out;
    std::string_view separator;
    const std::pair<std::uint32_t, const t_RPL*> parts[] = {
        {days, &sDaysFmt}, {hours, &sHoursFmt}, {minutes, &sMinutesFmt}};
    for (const auto& [value, row] : parts) {
        if (value == 0) continue;
        out += separator;
        out += Format(*row, {value});
        separator = " ";
    }
    if (seconds != 0 || millis != 0) {
        // Milliseconds as three digits: 5 s 7 ms is "5.007", not "5.7".
        char fraction[4];
        std::snprintf(fraction, sizeof fraction, "%03u", static_cast<unsigned>(millis));
        out += separator;
        out += Format(sSecondsFmt, {seconds, fraction});
    }
    if (withAgo) out += TrView(sAgo);
    return out;
}

std::string QuoteIfNeeded(std::string text) {
    if (text.empty() || text.front() == '"') return text;
    return '"' + text + '"';
}

namespace {

// One axis of ClampToWorkArea. The margin of 1 pulls back a window that merely
// touches an edge, which leaves it where it is.
int ClampAxis(int start, int extent, int position, int size) {
    const int end = start + extent;
    int result = position;
    if (position < start + 1) result = start;
    if (end - 1 < position + size) result = end - size;
    if (result < start) result = start;
    return result;
}

// One axis of PlaceInWorkArea; mode is centre or far edge, anything else the
// near edge.
int PlaceAxis(int start, int extent, int size, int mode, int farEdgeMode) {
    int offset = 0;
    if (mode == pmCentre)
        offset = (extent - size) / 2;
    else if (mode == farEdgeMode)
        offset = extent - size;
    if (offset < 0 || offset > extent) offset = 0;
    return start + offset;
}

} // namespace

// Both helpers work from the work area's own origin so that a panel on the left
// or at the top is never covered; with the origin at (0, 0) this is the plain
// width/height rule.
TPoint ClampToWorkArea(const WorkArea& workArea, int left, int top, int width, int height) {
    return {ClampAxis(workArea.Left, workArea.Width, left, width),
            ClampAxis(workArea.Top, workArea.Height, top, height)};
}

TPoint PlaceInWorkArea(const WorkArea& workArea, int width, int height, int hMode, int vMode) {
    return {PlaceAxis(workArea.Left, workArea.Width, width, hMode, pmRightEdge),
            PlaceAxis(workArea.Top, workArea.Height, height, vMode, pmBottomEdge)};
}

TPoint CenterOverOwner(const WorkArea& workArea, const OwnerPlacement& owner, int width,
                       int height) {
    if (owner.Height > height && owner.Width > width) {
        const TPoint p{owner.Left + (owner.Width - width) / 2,
                       owner.Top + (owner.Height - height) / 2};
        if (p.X != -1 && p.Y != -1) return p;
    }
    return PlaceInWorkArea(workArea, width, height, pmCentre, pmCentre);
}

TPoint PlaceBeside(const WorkArea& workArea, const TRect& owner, int width, int height, int gap) {
    const int areaRight = workArea.Left + workArea.Width;
    const int areaBottom = workArea.Top + workArea.Height;
    const int roomRight = areaRight - (owner.Right + 1 + gap);
    const int roomLeft = owner.Left - gap - workArea.Left;
    const int roomBelow = areaBottom - (owner.Bottom + 1 + gap);
    const int roomAbove = owner.Top - gap - workArea.Top;

    TPoint p{owner.Right + 1 + gap, owner.Top};
    if (roomRight >= width) {
    } else if (roomLeft >= width) {
        p.X = owner.Left - gap - width;
    } else if (roomBelow >= height) {
        p = {owner.Left, owner.Bottom + 1 + gap};
    } else if (roomAbove >= height) {
        p = {owner.Left, owner.Top - gap - height};
    } else if (roomLeft > roomRight) {
        p.X = owner.Left - gap - width;
    }
    return ClampToWorkArea(workArea, p.X, p.Y, width, height);
}

} // namespace quorvel
