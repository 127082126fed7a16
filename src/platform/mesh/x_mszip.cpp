// MSZIP block decoder on zlib's raw inflate; see x_mszip.h for the layout and
// the limits applied to hostile sizes.
#include "x_mszip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace plat {
namespace xfile {

namespace {

// Reads a little-endian 16-bit value from two bytes; used for each block's uncompressed and
// compressed sizes.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Owns one raw-deflate stream (negative window bits: no zlib header or checksum, as MSZIP blocks
// carry none); ok records whether init succeeded so the destructor only ends a stream that was
// started.
struct Inflater {
    z_stream z{};
    bool ok = false;
    Inflater() { ok = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ok) inflateEnd(&z);
    }
};

}  // namespace

bool inflateMsZip(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    if (size < 4) {
        error = "compressed .x file truncated before its size";
        return false;
    }
    // The little-endian total counts the 16-byte header, so the body to produce is total - 16; for
    // example total 1040 gives want 1024.
    uint32_t total = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    if (total < 16) {
        error = "compressed .x file declares a size smaller than its header";
        return false;
    }
    size_t want = size_t(total) - 16;
    // want / 1032 > size rejects a total that deflate could not reach from the bytes given; with
    // 100 input bytes any want above 103299 fails before reserve allocates.
    if (want > kMaxXUncompressed || want / 1032 > size) {
        error = "compressed .x file declares an implausible size of " + std::to_string(total) + " bytes";
        return false;
    }
    out.reserve(want);
    Inflater inf;
    if (!inf.ok) {
        error = "cannot initialise the decompressor";
        return false;
    }
    size_t pos = 4;
    size_t block = 0;
    // The loop stops only when out reaches want exactly, because the check below caps each block
    // at what is still missing.
    while (out.size() < want) {
        if (size - pos < 6) {
            error = "compressed .x file truncated in block " + std::to_string(block);
            return false;
        }
        size_t rawSize = le16(data + pos);
        size_t packedSize = le16(data + pos + 2);
        pos += 4;
        // packedSize counts the "CK" signature, so the deflate data is packedSize - 2 bytes
        // starting at pos + 2.
        if (packedSize < 2 || packedSize > size - pos || data[pos] != 'C' || data[pos + 1] != 'K') {
            error = "compressed .x file has a damaged block " + std::to_string(block);
            return false;
        }
        if (rawSize == 0 || rawSize > want - out.size()) {
            error = "compressed .x block " + std::to_string(block) + " is larger than the declared total";
            return false;
        }
        if (inflateReset(&inf.z) != Z_OK) {
            error = "cannot reset the decompressor";
            return false;
        }
        // Up to the last 32 KB already produced becomes the preset dictionary, so back-references
        // across the block boundary resolve.
        size_t dictSize = std::min<size_t>(out.size(), 32768);
        if (dictSize > 0 && inflateSetDictionary(&inf.z, out.data() + out.size() - dictSize, uInt(dictSize)) != Z_OK) {
            error = "cannot set the decompression dictionary";
            return false;
        }
        size_t start = out.size();
        out.resize(start + rawSize);
        inf.z.next_in = const_cast<Bytef*>(data + pos + 2);
        inf.z.avail_in = uInt(packedSize - 2);
        inf.z.next_out = out.data() + start;
        inf.z.avail_out = uInt(rawSize);
        int rc = inflate(&inf.z, Z_FINISH);
        bool produced = inf.z.avail_out == 0;
        // A block succeeds only when exactly rawSize bytes came out; Z_OK or Z_BUF_ERROR with a
        // full output buffer are accepted as well as Z_STREAM_END.
        if (!(rc == Z_STREAM_END || (rc == Z_BUF_ERROR && produced) || (rc == Z_OK && produced)) || !produced) {
            error = "compressed .x block " + std::to_string(block) + " does not decompress to its declared size";
            return false;
        }
        pos += packedSize;
        ++block;
    }
    return true;
}

}  // namespace xfile
}  // namespace plat
