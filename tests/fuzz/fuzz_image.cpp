// Fuzz entry point for texture decoding (DDS reader and the stb_image path).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::Image img;
    std::string error;
    if (plat::decodeImage(data, size, img, error)) {
        if (img.texels.size() != size_t(img.width) * img.height * 4) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();  // every failure must say why
    }
    return 0;
}
