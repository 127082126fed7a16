// Small pieces every fuzz target uses: the invariant check, a reader that turns
// the input into values (zeros once it runs out), and index upload.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mesh/mesh_buffer.h"

namespace fuzz {

// A broken invariant ends the run, so libFuzzer keeps the input.
inline void check(bool ok) {
    if (!ok) std::abort();
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    // Four bytes as they are: NaN, infinity and subnormals included.
    float raw() {
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        float f;
        std::memcpy(&f, b, 4);
        return f;
    }
};

// Writes idx into the mesh's index buffer in its own width.
inline void writeIndices(plat::MeshBuffer& mesh, const std::vector<uint32_t>& idx) {
    void* ib = mesh.lockIndices();
    for (size_t i = 0; i < idx.size(); ++i) {
        if (mesh.has32BitIndices()) static_cast<uint32_t*>(ib)[i] = idx[i];
        else static_cast<uint16_t*>(ib)[i] = uint16_t(idx[i]);
    }
    mesh.unlockIndices();
}

}  // namespace fuzz
