#include "runtime/core/pictures/jpeg_decoder.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "runtime/core/pictures/picture_limits.h"

namespace rt::pictures {
namespace {

struct ErrorManager {
    jpeg_error_mgr base; // first, so libjpeg's pointer to it is a pointer to us
    std::jmp_buf jump;
    Error error;
};

// libjpeg's own words say why; a request past max_memory_to_use is the budget refusing it.
[[noreturn]] void leaveOnError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    const int code = manager->base.msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
        manager->error = Error::TooLarge;
    char message[JMSG_LENGTH_MAX];
    manager->base.format_message(cinfo, message);
    refuse("JPEG", manager->error, message);
    std::longjmp(manager->jump, 1);
}

// Warnings (a truncated file, corrupt entropy data) let decoding go on; nothing is printed.
void ignoreMessage(j_common_ptr, int) {}

void limitScans(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxJpegScans) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->error =
            refuse("JPEG", Error::Corrupt, "more scans than any real file has");
        std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
    }
}

struct Session {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    bool multipleScans = false;

    Session() {
        cinfo.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = leaveOnError;
        errors.base.emit_message = ignoreMessage;
        errors.error = Error::Corrupt;
        progress.progress_monitor = limitScans;
    }
    ~Session() { jpeg_destroy_decompress(&cinfo); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// The only functions that call setjmp: they hold no object with a destructor, so the longjmp
// out of libjpeg skips nothing.
bool readHeader(Session& session, std::span<const std::uint8_t> bytes) {
    if (setjmp(session.errors.jump))
        return false;
    jpeg_create_decompress(&session.cinfo);
    // Until the header says what the file needs.
    session.cinfo.mem->max_memory_to_use = long{kDecodeAllowance};
    session.cinfo.progress = &session.progress;
    jpeg_mem_src(&session.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&session.cinfo, TRUE) != JPEG_HEADER_OK) {
        refuse("JPEG", session.errors.error, "tables but no picture");
        return false;
    }
    session.multipleScans = jpeg_has_multiple_scans(&session.cinfo);
    return true;
}

// The whole-picture coefficient buffer a file of several scans needs, as libjpeg sizes it: each
// component's blocks rounded up to whole MCUs.
std::int64_t coefficientBytes(const Session& session) {
    if (!session.multipleScans)
        return 0;
    std::int64_t total = 0;
    for (int c = 0; c < session.cinfo.num_components; ++c) {
        const jpeg_component_info& component = session.cinfo.comp_info[c];
        const auto roundUp = [](std::int64_t value, std::int64_t step) {
            return (value + step - 1) / step * step;
        };
        total += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) *
                 std::int64_t{sizeof(JBLOCK)};
    }
    return total;
}

bool startDecompress(Session& session) {
    if (setjmp(session.errors.jump))
        return false;
    jpeg_start_decompress(&session.cinfo);
    return true;
}

// Four-component JPEG is Adobe's inverted CMYK (0 = full ink), with or without Adobe's marker:
// Adobe's writers store it so, libjpeg's own writer follows them, and every reader takes it so.
void cmykRowToRgb32(std::uint8_t* row, int width) {
    auto* pixels = reinterpret_cast<QRgb*>(row);
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* cmyk = row + 4 * std::size_t(x);
        const int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        pixels[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
}

bool readRows(Session& session, std::uint8_t* bits, std::size_t bytesPerLine, bool cmyk) {
    if (setjmp(session.errors.jump))
        return false;
    jpeg_decompress_struct& cinfo = session.cinfo;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = bits + std::size_t{cinfo.output_scanline} * bytesPerLine;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            refuse("JPEG", session.errors.error, "no row where one was due");
            return false;
        }
        if (cmyk)
            cmykRowToRgb32(row, int(cinfo.output_width));
    }
    return true;
}

} // namespace

Result<QSize> jpegFrameSize(std::span<const std::uint8_t> bytes) {
    Session session;
    if (!readHeader(session, bytes))
        return session.errors.error;
    if (!withinLimits(session.cinfo.image_width, session.cinfo.image_height))
        return Error::TooLarge;
    return QSize(int(session.cinfo.image_width), int(session.cinfo.image_height));
}

Result<QImage> decodeJpeg(std::span<const std::uint8_t> bytes) {
    Session session;
    if (!readHeader(session, bytes))
        return session.errors.error;
    jpeg_decompress_struct& cinfo = session.cinfo;
    if (!withinLimits(cinfo.image_width, cinfo.image_height))
        return refuse("JPEG", Error::TooLarge, "frame over the pixel limit");
    // The picture is allocated outside libjpeg; within it, the budget leaves the coefficient
    // buffer and the allowance.
    cinfo.mem->max_memory_to_use = static_cast<long>(
        std::min<std::int64_t>(coefficientBytes(session) + kDecodeAllowance, LONG_MAX));

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    cinfo.dct_method = JDCT_ISLOW;

    if (!startDecompress(session))
        return session.errors.error;
    if (cinfo.output_components != 4)
        return refuse("JPEG", Error::Unsupported, "colour space without an RGB conversion");
    Result<QImage> picture =
        allocatePicture(cinfo.output_width, cinfo.output_height, QImage::Format_RGB32);
    if (!picture)
        return picture.error();
    QImage& image = picture.value();
    if (!readRows(session, image.bits(), std::size_t(image.bytesPerLine()), cmyk))
        return session.errors.error;
    return picture;
}

} // namespace rt::pictures
