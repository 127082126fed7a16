// MSZIP decompression of compressed .x files ("tzip" and "bzip").
//
// Layout after the 16-byte header: a uint32 total size (header included), then
// blocks of uint16 uncompressed size, uint16 compressed size (counting the
// signature), the signature "CK" and one raw deflate stream. A block may refer
// back into the previous 32 KB of output, so each block is inflated with that
// output as its preset dictionary.
//
// Hostile input: the declared size is bounded by what deflate can expand the
// compressed bytes to (at most 1032:1) and by kMaxXUncompressed; each block must
// produce exactly its declared size and the sum must match the total. Failures
// return false with a one-line reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
namespace xfile {

// Largest decompressed .x body we accept (1 GiB).
constexpr size_t kMaxXUncompressed = size_t(1) << 30;

// `data` points just after the 16-byte header. Writes the decompressed body (the
// part that follows the header) to `out`.
bool inflateMsZip(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error);

}  // namespace xfile
}  // namespace plat
