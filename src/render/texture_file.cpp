/*
 * Loads an image file, located by case-insensitive name, into a device texture; on failure it
 * returns null and, when `error` is given, the loader's reason or a device message.
 */
#include "texture_file.h"

#include "platform/gfx/device.h"
#include "platform/image/image.h"
#include "winutil/path.h"

plat::GfxTexture* createTextureFromFile(plat::GfxDevice& device, const std::string& path, std::string* error) {
    std::string real = WinUtil::findFileIgnoringCase(path);
    plat::Image image;
    std::string why;
    if (!plat::loadImageFile(real.c_str(), image, why)) {
        if (error) *error = why;
        return nullptr;
    }
    plat::GfxTexture* t =
        device.createTextureFromPixels(image.width, image.height, image.texels.data(), image.width * 4, 0);
    if (!t && error) *error = "the device could not create the texture";
    return t;
}
