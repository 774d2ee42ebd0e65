/*
 * Rewrites a raw Exif block with libexiv2. Thumbnail tags are removed, GPS tags too unless
 * keepLocation is set, an existing orientation can be reset to 1, and new pixel dimensions can be
 * written. The block is then encoded again in its original byte order. Failures other than running
 * out of memory give an empty vector, with the reason in problem when it is given.
 */
#include "formats/ExifClean.h"

#include "formats/PictureMetadataRead.h"

#include <exiv2/exiv2.hpp>

#include <climits>
#include <exception>
#include <new>

namespace quorvel {

std::vector<std::uint8_t> CleanExif(const std::uint8_t* data, std::size_t size,
                                    const ExifCleanOptions& options, std::string* problem) {
    PrepareExiv2();
    auto fail = [problem](const std::string& why) {
        if (problem) *problem = "The Exif block was left out: " + why;
        return std::vector<std::uint8_t>{};
    };
    // Exiv2's decode takes a 32-bit length.
    if (size > UINT32_MAX) return fail("it is too large");
    try {
        Exiv2::ExifData exif;
        const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(exif, data, std::uint32_t(size));
        if (order == Exiv2::invalidByteOrder || exif.empty()) return fail("it holds no tags");

        for (auto it = exif.begin(); it != exif.end();) {
            const std::string group = it->groupName();
            // rfind with position 0 is a prefix test, so it matches every SubThumb group.
            const bool thumbnail = group == "Thumbnail" || group.rfind("SubThumb", 0) == 0;
            // The GPS pointer tag in IFD0 is removed along with the GPSInfo group.
            const bool location = group == "GPSInfo" || it->key() == "Exif.Image.GPSTag";
            if (thumbnail || (location && !options.keepLocation))
                it = exif.erase(it);
            else
                ++it;
        }
        // Orientation is only overwritten where it already exists, so none is added.
        if (options.resetOrientation &&
            exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
            exif["Exif.Image.Orientation"] = std::uint16_t(1);
        if (options.width > 0 && options.height > 0) {
            exif["Exif.Photo.PixelXDimension"] = std::uint32_t(options.width);
            exif["Exif.Photo.PixelYDimension"] = std::uint32_t(options.height);
        }
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order, exif);
        if (blob.empty()) return fail("libexiv2 could not write it again");
        return {blob.begin(), blob.end()};
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace quorvel
