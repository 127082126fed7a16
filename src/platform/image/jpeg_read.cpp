// JPEG decoding through the system's libjpeg (libjpeg-turbo).
//
// Real exporters and image editors write JPEGs that strict decoders refuse but
// every image viewer shows: stray bytes before a marker, a last progressive scan
// cut short, a missing end marker. libjpeg reports those as warnings and carries
// on (a cut-off scan leaves its remaining coefficients at zero, which only blurs
// the finest detail); we accept warnings and fail only on its fatal errors, with
// libjpeg's own message as the reason.
//
// Limits, before anything is allocated for the picture: the frame header's size
// must pass the same side and pixel limits as every other format; libjpeg's own
// working memory is capped; and a progressive file may not have more than
// kMaxJpegScans scans (a crafted file can repeat tiny scans for minutes).
//
// Colour: greyscale, YCbCr and RGB decode straight to B, G, R, A texels; CMYK and
// YCCK (Adobe) are converted here, honouring Adobe's inverted ink values.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "image.h"

namespace plat {
namespace {

constexpr int kMaxJpegScans = 1000;
constexpr long kMaxJpegWorkingMemory = 1L << 30;

struct ErrorManager {
    jpeg_error_mgr pub;  // first, so libjpeg's pointer is ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

// Fatal errors: keep libjpeg's text and leave through longjmp (libjpeg's default
// would exit the process).
[[noreturn]] void onFatal(j_common_ptr cinfo) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (!err->message[0]) (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (level -1) and trace messages: counted by libjpeg, never printed.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) cinfo->err->num_warnings++;
}

struct Progress {
    jpeg_progress_mgr pub;
    ErrorManager* err;
};

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) {
        Progress* p = reinterpret_cast<Progress*>(cinfo->progress);
        std::snprintf(p->err->message, sizeof p->err->message, "more than %d progressive scans", kMaxJpegScans);
        std::longjmp(p->err->jump, 1);
    }
}

}  // namespace

bool decodeJpeg(const uint8_t* data, size_t size, Image& out, std::string& error) {
    out = Image();
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        error = "not a JPEG file (no start marker)";
        return false;
    }
    if (size > 0x7FFFFFFFu) {
        error = "image file too large";
        return false;
    }
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Progress progress;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onFatal;
    err.pub.emit_message = onMessage;
    // Everything the jump may skip past lives outside this frame's registers:
    // the texels are in `out`, cleared on failure.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out = Image();
        error = std::string("broken JPEG data (") + err.message + ")";
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegWorkingMemory;
    progress.pub.progress_monitor = onProgress;
    progress.err = &err;
    cinfo.progress = &progress.pub;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);

    uint64_t w = cinfo.image_width, h = cinfo.image_height;
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
        error = "image is " + std::to_string(w) + " x " + std::to_string(h) + " texels, more than supported";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) {
        std::snprintf(err.message, sizeof err.message, "unexpected colour layout");
        std::longjmp(err.jump, 1);
    }
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.texels.resize(size_t(out.width) * out.height * 4);
    const size_t stride = size_t(out.width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.texels.data() + size_t(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (cmyk) {
        // Adobe writes inverted inks (255 = none); others write plain ones.
        const bool inverted = cinfo.saw_Adobe_marker;
        for (size_t i = 0; i < out.texels.size(); i += 4) {
            uint8_t* p = &out.texels[i];
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            uint8_t r = uint8_t(c * k / 255), g = uint8_t(m * k / 255), b = uint8_t(y * k / 255);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace plat
