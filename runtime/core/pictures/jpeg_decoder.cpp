#include "runtime/core/pictures/jpeg_decoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "runtime/core/pictures/exif_orientation.h"
#include "runtime/core/pictures/picture_limits.h"
#include "runtime/core/pictures/upright_turn.h"
#include "runtime/core/platform/platform.h"

namespace rt::pictures {
namespace {

struct ErrorManager {
    jpeg_error_mgr base; // first, so libjpeg's pointer to it is a pointer to us
    std::jmp_buf jump;
    Error error;
};

[[noreturn]] void leave(j_common_ptr cinfo, Error error) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->error = error;
    std::longjmp(manager->jump, 1);
}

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

// Warnings (a truncated file, corrupt entropy data) let decoding go on; nothing is printed, but
// they are counted.
void countWarning(j_common_ptr cinfo, int level) {
    if (level < 0)
        ++cinfo->err->num_warnings;
}

void watchProgress(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxJpegScans)
        leave(cinfo, refuse("JPEG", Error::Corrupt, "more scans than any real file has"));
    if (platform::endRequested())
        leave(cinfo, refuse("JPEG", Error::Stopped, "the program is ending"));
}

struct Session {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    bool multipleScans = false;

    Session() {
        cinfo.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = leaveOnError;
        errors.base.emit_message = countWarning;
        errors.error = Error::Corrupt;
        progress.progress_monitor = watchProgress;
    }
    ~Session() { jpeg_destroy_decompress(&cinfo); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// Where the rows go: the picture's first row and its stride.
struct Rows {
    std::uint8_t* bits;
    std::size_t bytesPerLine;
    bool cmyk;
};

// A band that begins at a restart marker reads the file's header with its own frame height, then
// the entropy data after that marker. Its decoder counts its markers from RST0, so the marker it
// meets is the one it wants moved on by the marker's own number.
struct PieceSource {
    jpeg_source_mgr base; // first, so libjpeg's pointer to it is a pointer to us
    std::array<std::span<const std::uint8_t>, 4> pieces;
    std::size_t next = 0;
    std::array<std::uint8_t, 2> height{};
    int markerShift = 0;
};

void startPieces(j_decompress_ptr) {}
void endPieces(j_decompress_ptr) {}

boolean nextPiece(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<PieceSource*>(cinfo->src);
    while (source->next < source->pieces.size() && source->pieces[source->next].empty())
        ++source->next;
    if (source->next == source->pieces.size()) {
        // As libjpeg's own memory source does at the end: a warning and an end marker.
        static const JOCTET end[2] = {0xFF, JPEG_EOI};
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->base.next_input_byte = end;
        source->base.bytes_in_buffer = 2;
        return TRUE;
    }
    const std::span<const std::uint8_t> piece = source->pieces[source->next++];
    source->base.next_input_byte = piece.data();
    source->base.bytes_in_buffer = piece.size();
    return TRUE;
}

void skipPieces(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr& base = *cinfo->src;
    auto left = static_cast<unsigned long>(count);
    while (left > base.bytes_in_buffer) {
        left -= static_cast<unsigned long>(base.bytes_in_buffer);
        nextPiece(cinfo);
    }
    base.next_input_byte += left;
    base.bytes_in_buffer -= left;
}

boolean takeShiftedMarker(j_decompress_ptr cinfo, int desired) {
    const auto* source = reinterpret_cast<const PieceSource*>(cinfo->src);
    if (cinfo->unread_marker == JPEG_RST0 + ((desired + source->markerShift) & 7)) {
        cinfo->unread_marker = 0;
        return TRUE;
    }
    return jpeg_resync_to_restart(cinfo, desired);
}

// The functions that call setjmp hold no object with a destructor, so the longjmp out of libjpeg
// skips nothing. Without pieces, the source is the bytes as they stand.
bool readHeader(Session& session, std::span<const std::uint8_t> bytes,
                PieceSource* pieces = nullptr) {
    if (setjmp(session.errors.jump))
        return false;
    jpeg_create_decompress(&session.cinfo);
    // Until the header says what the file needs.
    session.cinfo.mem->max_memory_to_use = long{kDecodeAllowance};
    session.cinfo.progress = &session.progress;
    if (pieces) {
        pieces->base.init_source = startPieces;
        pieces->base.fill_input_buffer = nextPiece;
        pieces->base.skip_input_data = skipPieces;
        pieces->base.resync_to_restart = takeShiftedMarker;
        pieces->base.term_source = endPieces;
        pieces->base.next_input_byte = nullptr;
        pieces->base.bytes_in_buffer = 0;
        session.cinfo.src = &pieces->base;
    } else {
        jpeg_mem_src(&session.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    }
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

bool isCmyk(const jpeg_decompress_struct& cinfo) {
    return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
}

// The same for every decompressor of a file, so that each gives the same rows. The picture is
// allocated outside libjpeg; within it, memory is what the budget leaves this decompressor.
void configure(Session& session, std::int64_t memory) {
    jpeg_decompress_struct& cinfo = session.cinfo;
    cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::int64_t>(memory, LONG_MAX));
    if (isCmyk(cinfo))
        cinfo.out_color_space = JCS_CMYK;
    else // the alpha byte 0xFF, as RGB32 has it
        cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    cinfo.dct_method = JDCT_ISLOW;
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

// Skipped rows cost their entropy decoding only; the program's end is looked at between steps.
constexpr JDIMENSION kSkipStep = 1024;
constexpr int kRowsPerRead = 16;

// Rows first..end-1 of the picture, straight into it; the rows above are skipped.
bool readRows(Session& session, const Rows& rows, JDIMENSION first, JDIMENSION end) {
    if (setjmp(session.errors.jump))
        return false;
    jpeg_decompress_struct& cinfo = session.cinfo;
    while (cinfo.output_scanline < first) {
        const JDIMENSION step = std::min(kSkipStep, first - cinfo.output_scanline);
        if (jpeg_skip_scanlines(&cinfo, step) != step) {
            refuse("JPEG", session.errors.error, "fewer rows than the frame has");
            return false;
        }
        watchProgress(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    while (cinfo.output_scanline < end) {
        JSAMPROW pointers[kRowsPerRead];
        const JDIMENSION at = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, end - at);
        for (JDIMENSION i = 0; i < count; ++i)
            pointers[i] = rows.bits + std::size_t{at + i} * rows.bytesPerLine;
        const JDIMENSION read = jpeg_read_scanlines(&cinfo, pointers, count);
        if (read == 0) {
            refuse("JPEG", session.errors.error, "no row where one was due");
            return false;
        }
        if (rows.cmyk)
            for (JDIMENSION i = 0; i < read; ++i)
                cmykRowToRgb32(pointers[i], int(cinfo.output_width));
    }
    return true;
}

// One decompressor's rows of a banded decode, rows first..end-1 of its own frame, whose row 0 is
// the picture's row top. A band that begins at a restart marker has a frame of its own.
struct Band {
    Session session;
    JDIMENSION top = 0;
    JDIMENSION first = 0;
    JDIMENSION end = 0;
    std::optional<PieceSource> pieces;
    bool done = false;
};

Rows rowsFrom(const Rows& rows, JDIMENSION top) {
    return Rows{rows.bits + std::size_t{top} * rows.bytesPerLine, rows.bytesPerLine, rows.cmyk};
}

void decodeBand(Band& band, std::span<const std::uint8_t> bytes, std::int64_t memory,
                const Rows& rows) {
    if (!readHeader(band.session, bytes, band.pieces ? &*band.pieces : nullptr))
        return;
    configure(band.session, memory);
    band.done = startDecompress(band.session) &&
                readRows(band.session, rowsFrom(rows, band.top), band.first, band.end) &&
                band.session.errors.base.num_warnings == 0;
}

// Smaller pictures decode in a few milliseconds, less than threads would save.
constexpr std::int64_t kLeastBandedPixels = 1'000'000;

// The part of a row's decoding that skipping it costs: its entropy decoding. More bits a pixel
// make it a larger part: 0.65 at 1.8 bits a pixel (a photo at quality 90), 0.82 at 7.2 (noise),
// of 2.6 and 6.5 ns a pixel, measured with libjpeg-turbo's SIMD code. A row written also costs
// the first touch of its fresh pages, which a skipped row does not: about 1.6 ns a pixel, which
// makes the photo's share 0.4 (the share that gave the shortest decode of a fresh picture).
double entropyShare(std::size_t fileBytes, std::int64_t pixels) {
    const double bitsPerPixel = 8.0 * double(fileBytes) / double(std::max<std::int64_t>(pixels, 1));
    const double share = std::clamp(0.6 + 0.03 * bitsPerPixel, 0.4, 0.9);
    const double decodeNs = 1.3 + 0.72 * bitsPerPixel;
    constexpr double kFirstTouchNs = 1.6;
    return share * decodeNs / (decodeNs + kFirstTouchNs);
}

// Band i skips the rows above it at the entropy share a of a row's cost, then decodes its own.
// Equal costs T give s(i+1) = (1 - a)·s(i) + T from s(0) = 0 to s(n) = height; the edges fall on
// whole iMCU rows, so that no band starts inside a row group.
// Each band costs the rows above it once more: unless the count is exact, one is added only while
// it cuts the time by a fiftieth at least (four for a photo and for noise).
std::vector<JDIMENSION> bandEdges(JDIMENSION height, JDIMENSION rowGroup, int threads, double a,
                                  bool exact) {
    const JDIMENSION groups = (height + rowGroup - 1) / rowGroup;
    threads = std::clamp(threads, 1, int(std::min<JDIMENSION>(groups, INT_MAX)));
    // The time of n bands is groups / (1 + (1 - a) + ... + (1 - a)^(n - 1)).
    int bands = 1;
    double sum = 1, power = 1;
    while (bands < threads && (exact || (sum + power * (1 - a)) * 0.98 >= sum)) {
        power *= 1 - a;
        sum += power;
        ++bands;
    }
    const double cost = double(groups) / sum;
    std::vector<JDIMENSION> edges{0};
    double at = 0;
    for (int i = 1; i < bands; ++i) {
        at = (1 - a) * at + cost;
        const auto least = edges.back() / rowGroup + 1;
        const auto most = groups - JDIMENSION(bands - i);
        const auto group = std::clamp(JDIMENSION(std::lround(at)), least, most);
        edges.push_back(group * rowGroup);
    }
    edges.push_back(height);
    return edges;
}

// Skipping bands: each band's decompressor reads the same bytes and skips to its first row.
std::vector<std::unique_ptr<Band>> skippingBands(const std::vector<JDIMENSION>& edges) {
    std::vector<std::unique_ptr<Band>> bands;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        bands.push_back(std::make_unique<Band>());
        bands.back()->first = edges[i];
        bands.back()->end = edges[i + 1];
    }
    return bands;
}

// Where the entropy data of each row group begins after a restart marker (zero where no marker
// begins it), found in the file's own bytes: every marker must stand where the interval puts it,
// with its number, and the scan must have as many as it has intervals, or the file is in doubt.
struct RestartMarkers {
    std::size_t frameHeight = 0; // the offset of the frame header's height
    std::size_t scanData = 0;    // the first byte after the scan header
    std::uint64_t mcusPerGroup = 0;
    std::vector<std::size_t> groupStarts;
};

std::optional<RestartMarkers> findRestartMarkers(const Session& session,
                                                 std::span<const std::uint8_t> bytes) {
    const jpeg_decompress_struct& cinfo = session.cinfo;
    if (cinfo.restart_interval == 0 || session.multipleScans ||
        session.errors.base.num_warnings != 0 || cinfo.comps_in_scan != cinfo.num_components ||
        cinfo.src->bytes_in_buffer > bytes.size() || bytes.size() < 4 || bytes[0] != 0xFF ||
        bytes[1] != 0xD8)
        return std::nullopt;
    RestartMarkers markers;
    markers.scanData = bytes.size() - cinfo.src->bytes_in_buffer;
    // The header's segments one right after another, up to the scan's.
    std::size_t at = 2;
    for (;;) {
        if (at + 4 > markers.scanData || bytes[at] != 0xFF)
            return std::nullopt;
        const std::uint8_t code = bytes[at + 1];
        const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length < 2 || length > markers.scanData - at - 2)
            return std::nullopt;
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            if (markers.frameHeight != 0 || length < 8)
                return std::nullopt;
            markers.frameHeight = at + 5;
        }
        at += 2 + length;
        if (code == 0xDA)
            break;
    }
    if (at != markers.scanData || markers.frameHeight == 0 ||
        (JDIMENSION{bytes[markers.frameHeight]} << 8 | bytes[markers.frameHeight + 1]) !=
            cinfo.image_height)
        return std::nullopt;

    std::uint64_t mcus = 0;
    if (cinfo.comps_in_scan == 1) {
        const jpeg_component_info& component = *cinfo.cur_comp_info[0];
        mcus = std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
        markers.mcusPerGroup =
            std::uint64_t{component.width_in_blocks} * std::uint64_t(component.v_samp_factor);
    } else {
        const std::uint64_t across = (std::uint64_t{cinfo.image_width} +
                                      std::uint64_t(cinfo.max_h_samp_factor) * DCTSIZE - 1) /
                                     (std::uint64_t(cinfo.max_h_samp_factor) * DCTSIZE);
        mcus = across * cinfo.total_iMCU_rows;
        markers.mcusPerGroup = across;
    }
    const std::uint64_t interval = cinfo.restart_interval;
    const std::uint64_t expected = (mcus + interval - 1) / interval - 1;
    if (markers.mcusPerGroup == 0 || cinfo.total_iMCU_rows == 0)
        return std::nullopt;
    markers.groupStarts.assign(cinfo.total_iMCU_rows, 0);

    // 0xFF 0x00 is a stuffed 0xFF, 0xFF may be repeated before a marker, and any marker but a
    // restart marker ends the data.
    const std::uint8_t* p = bytes.data() + markers.scanData;
    const std::uint8_t* const end = bytes.data() + bytes.size();
    std::uint64_t seen = 0;
    while (p < end) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, std::size_t(end - p)));
        if (!p)
            break;
        const std::uint8_t* q = p + 1;
        while (q < end && *q == 0xFF)
            ++q;
        if (q == end)
            break;
        if (*q == 0x00) {
            p = q + 1;
            continue;
        }
        if (*q < JPEG_RST0 || *q > JPEG_RST0 + 7)
            break;
        if (seen == expected || *q != JPEG_RST0 + (seen & 7))
            return std::nullopt;
        ++seen;
        const std::uint64_t mcu = seen * interval;
        if (mcu % markers.mcusPerGroup == 0) {
            const std::uint64_t group = mcu / markers.mcusPerGroup;
            if (group >= markers.groupStarts.size())
                return std::nullopt;
            markers.groupStarts[std::size_t(group)] = std::size_t(q + 1 - bytes.data());
        }
        p = q + 1;
    }
    if (seen != expected)
        return std::nullopt;
    return markers;
}

// Equal bands, as no band pays for the rows above it, each edge moved to the nearest row group a
// marker begins; none where two edges would meet.
std::optional<std::vector<JDIMENSION>> restartEdges(const RestartMarkers& markers,
                                                    JDIMENSION height, JDIMENSION rowGroup,
                                                    int threads, bool exact) {
    const std::vector<JDIMENSION> even = bandEdges(height, rowGroup, threads, 0.0, exact);
    const std::size_t groups = markers.groupStarts.size();
    std::vector<JDIMENSION> edges{0};
    for (std::size_t i = 1; i + 1 < even.size(); ++i) {
        const std::size_t want = even[i] / rowGroup;
        const std::size_t last = edges.back() / rowGroup;
        std::size_t found = 0;
        for (std::size_t d = 0; d < groups && found == 0; ++d) {
            if (want >= d && want - d > last && markers.groupStarts[want - d] != 0)
                found = want - d;
            else if (want + d < groups && want + d > last && markers.groupStarts[want + d] != 0)
                found = want + d;
        }
        if (found == 0)
            return std::nullopt;
        edges.push_back(JDIMENSION(found) * rowGroup);
    }
    edges.push_back(height);
    return edges;
}

// Band i reads the header with the frame's height from its first row down, then the data from
// the marker on. The row above a band's first is needed for its chroma where the chroma is
// halved downwards and missing in the band's own frame: the band above decodes that row, and the
// band drops its own first.
std::vector<std::unique_ptr<Band>> restartBands(const RestartMarkers& markers,
                                                std::span<const std::uint8_t> bytes,
                                                const std::vector<JDIMENSION>& edges,
                                                JDIMENSION rowGroup, std::uint64_t interval) {
    std::vector<std::unique_ptr<Band>> bands;
    const JDIMENSION height = edges.back();
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        auto band = std::make_unique<Band>();
        band->top = edges[i];
        band->first = i > 0 ? 1 : 0;
        band->end = edges[i + 1] - edges[i] + (i + 2 < edges.size() ? 1 : 0);
        if (i > 0) {
            const std::size_t group = edges[i] / rowGroup;
            PieceSource& source = band->pieces.emplace();
            const JDIMENSION rows = height - edges[i];
            source.height = {std::uint8_t(rows >> 8), std::uint8_t(rows & 0xFF)};
            source.pieces = {
                bytes.first(markers.frameHeight), std::span(source.height),
                bytes.subspan(markers.frameHeight + 2, markers.scanData - markers.frameHeight - 2),
                bytes.subspan(markers.groupStarts[group])};
            source.markerShift = int((group * markers.mcusPerGroup / interval) & 7);
        }
        bands.push_back(std::move(band));
    }
    return bands;
}

// Band 0 runs on the calling thread with the header already read, the others on threads of their
// own; each writes its rows. False when any band failed, warned or could not get its thread: the
// caller then decodes the file on one thread.
bool decodeInBands(Session& first, std::span<const std::uint8_t> bytes, const Rows& rows,
                   std::vector<std::unique_ptr<Band>> bands, Error& stopped) {
    const std::int64_t memory = kDecodeAllowance / std::int64_t(bands.size());
    const JDIMENSION firstEnd = bands.front()->end;
    bands.erase(bands.begin());
    std::vector<std::thread> threads;
    bool allStarted = true;
    try {
        for (const auto& band : bands)
            threads.emplace_back(decodeBand, std::ref(*band), bytes, memory, std::cref(rows));
    } catch (const std::system_error&) {
        allStarted = false;
    }
    // Band 0 goes by the calling thread's session.
    configure(first, memory);
    bool done = allStarted && startDecompress(first) && readRows(first, rows, 0, firstEnd) &&
                first.errors.base.num_warnings == 0;
    if (!done && first.errors.error == Error::Stopped)
        stopped = Error::Stopped;
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i >= threads.size() || !bands[i]->done) {
            done = false;
            if (i < threads.size() && bands[i]->session.errors.error == Error::Stopped)
                stopped = Error::Stopped;
        }
    }
    return done;
}

// Exact: that many bands whatever the picture's size, for comparisons.
Result<QImage> decode(std::span<const std::uint8_t> bytes, int threads, bool exact,
                      JpegBands kind) {
    Session session;
    if (!readHeader(session, bytes))
        return session.errors.error;
    jpeg_decompress_struct& cinfo = session.cinfo;
    if (!withinLimits(cinfo.image_width, cinfo.image_height))
        return refuse("JPEG", Error::TooLarge, "frame over the pixel limit");
    const std::int64_t pixels = std::int64_t{cinfo.image_width} * cinfo.image_height;
    const auto rowsOf = [&cinfo](QImage& image) {
        return Rows{image.bits(), std::size_t(image.bytesPerLine()), isCmyk(cinfo)};
    };

    // Several scans hold the whole picture's coefficients until the last, and arithmetic coding
    // without restart markers decodes fast already: bands would gain little there.
    const JDIMENSION rowGroup = JDIMENSION(cinfo.max_v_samp_factor) * DCTSIZE;
    std::optional<Result<QImage>> picture;
    std::unique_ptr<Session> again;
    Session* whole = &session;
    const bool banded = threads > 1 && (exact || pixels >= kLeastBandedPixels) &&
                        !session.multipleScans && !cinfo.arith_code &&
                        cinfo.image_height >= 2 * rowGroup;
    if (!banded && kind == JpegBands::Restart)
        return refuse("JPEG", Error::Unsupported, "a file decoded on one thread");
    if (banded) {
        picture = allocatePicture(cinfo.image_width, cinfo.image_height, QImage::Format_RGB32,
                                  platform::BlockWriters::Several);
        if (!*picture)
            return picture->error();
        std::vector<std::unique_ptr<Band>> bands;
        if (kind != JpegBands::Skip) {
            const std::optional<RestartMarkers> markers = findRestartMarkers(session, bytes);
            if (markers) {
                const auto edges =
                    restartEdges(*markers, cinfo.image_height, rowGroup, threads, exact);
                if (edges)
                    bands = restartBands(*markers, bytes, *edges, rowGroup, cinfo.restart_interval);
            }
        }
        if (bands.empty()) {
            if (kind == JpegBands::Restart)
                return refuse("JPEG", Error::Unsupported, "no restart markers on the row groups");
            bands = skippingBands(bandEdges(cinfo.image_height, rowGroup, threads,
                                            entropyShare(bytes.size(), pixels), exact));
        }
        Error stopped = Error::Corrupt;
        if (decodeInBands(session, bytes, rowsOf(picture->value()), std::move(bands), stopped))
            return std::move(*picture);
        if (stopped == Error::Stopped)
            return Error::Stopped;
        if (kind == JpegBands::Restart)
            return refuse("JPEG", Error::Corrupt, "a band from a restart marker failed or warned");
        // Whatever went wrong in a band, the file is decoded again as one, so that what a broken
        // file shows never depends on the threads.
        again = std::make_unique<Session>();
        if (!readHeader(*again, bytes))
            return again->errors.error;
        whole = again.get();
    }
    configure(*whole, coefficientBytes(*whole) + kDecodeAllowance);
    if (!startDecompress(*whole))
        return whole->errors.error;
    if (whole->cinfo.output_components != 4)
        return refuse("JPEG", Error::Unsupported, "colour space without an RGB conversion");
    // After the start, which holds a file of several scans to the memory budget.
    if (!picture)
        picture = allocatePicture(cinfo.image_width, cinfo.image_height, QImage::Format_RGB32);
    if (!*picture)
        return picture->error();
    if (!readRows(*whole, rowsOf(picture->value()), 0, whole->cinfo.output_height))
        return whole->errors.error;
    return std::move(*picture);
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

// The EXIF turn, outside the decode: the decoder's state (a progressive file's coefficients) is
// gone before a second picture is made.
Result<QImage> decodeJpeg(std::span<const std::uint8_t> bytes) {
    const Orientation orientation = jpegOrientation(bytes);
    Result<QImage> stored = decode(bytes, platform::decodeThreads(), false, JpegBands::Any);
    if (!stored)
        return stored;
    return turnUpright(std::move(stored).value(), orientation);
}

Result<QImage> decodeJpegWithThreads(std::span<const std::uint8_t> bytes, int threads,
                                     JpegBands bands) {
    return decode(bytes, threads, true, bands);
}

} // namespace rt::pictures
