// A small SHA-256 (FIPS 180-4) for hashing rendered audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace modtest {

class Sha256 {
public:
    Sha256();
    void update(const void* data, size_t bytes);
    // Lower-case hex digest; the object is spent afterwards.
    std::string finishHex();

private:
    void compressBlock(const uint8_t* block);
    uint32_t h_[8];
    uint8_t pending_[64];
    size_t pendingBytes_ = 0;
    uint64_t totalBytes_ = 0;
};

}  // namespace modtest
