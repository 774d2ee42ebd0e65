#pragma once
// Where encoders put their bytes: a file being written, or memory.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Throws EWriteError when the bytes cannot be stored.
    virtual void write(const void* data, std::size_t size) = 0;
};

class VectorSink final : public ByteSink {
public:
    void write(const void* data, std::size_t size) override {
        auto p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<std::uint8_t> bytes;
};

} // namespace quorvel
