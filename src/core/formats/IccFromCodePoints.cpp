/*
 * Builds an ICC version 2.1 RGB profile from H.273 colour code points by looking up chromaticities
 * and a parametric transfer curve in fixed tables and handing them to lcms2. PlainSrgb
 * short-circuits the sRGB and unspecified cases to no profile. FindPrimaries and FindTransfer
 * return null for codes without a table entry, which IccFromCodePoints reports through `problem`.
 * Every lcms2 failure is thrown as std::bad_alloc.
 */
#include "formats/IccFromCodePoints.h"

#include <lcms2.h>

#include <memory>
#include <new>

namespace quorvel {

namespace {

struct Primaries {
    const char* name;
    // CIE xy chromaticities of the red, green and blue primaries, then of the white point.
    double rx, ry, gx, gy, bx, by, wx, wy;
};

// ITU-T H.273 colour primaries.
const Primaries* FindPrimaries(std::uint8_t code) noexcept {
    static constexpr double kD65x = 0.3127, kD65y = 0.3290;
    static const Primaries bt709{"BT.709", 0.640, 0.330, 0.300, 0.600, 0.150, 0.060, kD65x, kD65y};
    static const Primaries bt470m{"BT.470 M", 0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.310, 0.316};
    static const Primaries bt470bg{"BT.470 BG", 0.64, 0.33, 0.29, 0.60, 0.15, 0.06, kD65x, kD65y};
    static const Primaries smpte170{"SMPTE 170M", 0.630, 0.340, 0.310, 0.595,
                                    0.155,        0.070, kD65x, kD65y};
    static const Primaries film{"Generic film", 0.681, 0.319, 0.243, 0.692,
                                0.145,          0.049, 0.310, 0.316};
    static const Primaries bt2020{"BT.2020", 0.708, 0.292, 0.170, 0.797,
                                  0.131,     0.046, kD65x, kD65y};
    static const Primaries dci{"DCI-P3", 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};
    // The same primaries as dci; only the white point differs.
    static const Primaries p3{"Display P3", 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y};
    static const Primaries ebu{"EBU 3213-E", 0.630, 0.340, 0.295, 0.605,
                               0.155,        0.077, kD65x, kD65y};
    switch (code) {
    case 1:
    case 2: // unspecified: taken as the common case
        return &bt709;
    case 4:
        return &bt470m;
    case 5:
        return &bt470bg;
    case 6:
    case 7:
        return &smpte170;
    case 8:
        return &film;
    case 9:
        return &bt2020;
    case 11:
        return &dci;
    case 12:
        return &p3;
    case 22:
        return &ebu;
    default:
        // Any other code has no entry, so no profile can be built from it.
        return nullptr;
    }
}

struct Transfer {
    const char* name;
    int type;         // lcms2's parametric curve type
    double params[5]; // its parameters
};

// ITU-T H.273 transfer characteristics, as the curve from code values to light.
const Transfer* FindTransfer(std::uint8_t code) noexcept {
    // Type 4 is Y = (aX + b)^g for X >= d and Y = cX below, with params in the order g, a, b, c,
    // d; X = 0.04, below 0.081, gives 0.04 / 4.5 = 0.0089.
    static const Transfer bt709{"BT.709", 4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}};
    // Type 1 is a pure power Y = X^g, so gamma 1.0 below is the identity.
    static const Transfer gamma22{"gamma 2.2", 1, {2.2}};
    static const Transfer gamma28{"gamma 2.8", 1, {2.8}};
    static const Transfer linear{"linear", 1, {1.0}};
    static const Transfer srgb{"sRGB", 4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}};
    switch (code) {
    case 1:
    case 6:
    case 14:
    case 15:
        return &bt709;
    case 4:
        return &gamma22;
    case 5:
        return &gamma28;
    case 8:
        return &linear;
    case 2: // unspecified: taken as the common case
    case 13:
        return &srgb;
    default:
        return nullptr;
    }
}

struct ProfileCloser {
    // Lets unique_ptr close the profile on every exit, including the bad_alloc throws after it is
    // made.
    void operator()(void* p) const noexcept { cmsCloseProfile(p); }
};

} // namespace

bool PlainSrgb(const ColourCodePoints& points) noexcept {
    return (points.primaries == 1 || points.primaries == 2) &&
           (points.transfer == 13 || points.transfer == 2);
}

std::vector<std::uint8_t> IccFromCodePoints(const ColourCodePoints& points, std::string* problem) {
    // Returns before any lookup and leaves `problem` untouched; primaries 1 with transfer 1, by
    // contrast, goes on to a BT.709 profile.
    if (PlainSrgb(points)) return {};
    const Primaries* primaries = FindPrimaries(points.primaries);
    const Transfer* transfer = FindTransfer(points.transfer);
    if (!primaries || !transfer) {
        if (problem)
            *problem = "The colour description (primaries " + std::to_string(points.primaries) +
                       ", transfer " + std::to_string(points.transfer) +
                       ") has no ICC profile of primaries and curves and was left out";
        return {};
    }
    const cmsCIExyY white{primaries->wx, primaries->wy, 1.0};
    const cmsCIExyYTRIPLE rgb{{primaries->rx, primaries->ry, 1.0},
                              {primaries->gx, primaries->gy, 1.0},
                              {primaries->bx, primaries->by, 1.0}};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, transfer->type, transfer->params);
    if (!curve) throw std::bad_alloc();
    // One curve serves all three channels.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    std::unique_ptr<void, ProfileCloser> profile(cmsCreateRGBProfile(&white, &rgb, curves));
    // Freed before the profile is checked, so it is freed whether or not creation succeeded.
    cmsFreeToneCurve(curve);
    if (!profile) throw std::bad_alloc();
    // Version 2 is what every colour-managed viewer reads; lcms2 writes the
    // curves as tables then.
    cmsSetProfileVersion(profile.get(), 2.1);
    const std::string name = std::string(primaries->name) + ", " + transfer->name;
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    if (!description) throw std::bad_alloc();
    cmsMLUsetASCII(description, "en", "US", name.c_str());
    // The description joins both table names, as in "BT.2020, sRGB"; the MLU is freed once the tag
    // is written.
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);

    cmsUInt32Number size = 0;
    // Two passes: the first call, with no buffer, only reports the size; the second writes into a
    // buffer of that size and may report a smaller one, hence the resize.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) throw std::bad_alloc();
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) throw std::bad_alloc();
    bytes.resize(size);
    return bytes;
}

} // namespace quorvel
