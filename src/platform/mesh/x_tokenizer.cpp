// The 16-byte .x header: "xof ", a version ("0302" or "0303"), the encoding
// ("txt ", "bin ", "tzip", "bzip") and the float size ("0032" or "0064").
// Anything else is refused with a reason naming the part that is wrong.
#include "x_tokenizer.h"

namespace plat {
namespace xfile {

bool parseXHeader(const uint8_t* data, size_t size, XHeader& header, std::string& error) {
    if (size < 16) {
        error = "file too short for a .x header";
        return false;
    }
    const char* h = reinterpret_cast<const char*>(data);
    if (std::memcmp(h, "xof ", 4) != 0) {
        error = "not a .x file (no \"xof \" header)";
        return false;
    }
    if (std::memcmp(h + 4, "0302", 4) != 0 && std::memcmp(h + 4, "0303", 4) != 0) {
        error = "unsupported .x format version " + std::string(h + 4, 4);
        return false;
    }
    std::string_view enc(h + 8, 4);
    if (enc == "txt ") {
        header.binary = false, header.compressed = false;
    } else if (enc == "bin ") {
        header.binary = true, header.compressed = false;
    } else if (enc == "tzip") {
        header.binary = false, header.compressed = true;
    } else if (enc == "bzip") {
        header.binary = true, header.compressed = true;
    } else {
        error = "unknown .x encoding \"" + std::string(enc) + "\"";
        return false;
    }
    if (std::memcmp(h + 12, "0032", 4) == 0) {
        header.doubles = false;
    } else if (std::memcmp(h + 12, "0064", 4) == 0) {
        header.doubles = true;
    } else {
        error = "unsupported .x float size " + std::string(h + 12, 4);
        return false;
    }
    return true;
}

}  // namespace xfile
}  // namespace plat
