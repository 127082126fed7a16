// Device textures from image files, with a full mip chain.
#pragma once

#include <string>

namespace plat {
class GfxDevice;
class GfxTexture;
}  // namespace plat

// Loads an image file (PNG, JPEG, BMP, TGA, DDS, ...) into a Managed A8R8G8B8
// texture with a full mip chain. Names written on Windows (backslashes, other
// letter case) are matched against the real files. Null with a one-line reason
// when the file is missing or broken or the device refuses the texture.
plat::GfxTexture* createTextureFromFile(plat::GfxDevice& device, const std::string& path, std::string* error = nullptr);
