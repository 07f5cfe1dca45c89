// Draws the program icon (a framed landscape with a caption letter over it) and writes it as an
// ICO file: first 16, 32 and 48 pixels square with a 256-colour palette and 16 pixels square in
// true colour, each with its on-or-off transparency mask; then 16, 24, 32 and 48 pixels in 32-bit
// colour with smooth alpha, and 256 pixels as PNG (what Windows shows in large views). Also writes
// the PNGs that the Linux desktop uses, 16 to 256 pixels, smooth-edged like the 32-bit images.
// The output is deterministic.
//
//   generate_icon <out.ico> <out-dir-for-pngs>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr double kDesignSize = 48.0;
constexpr int kOpaqueAlpha = 128;
constexpr int kPaletteSize = 256;
// Entry 0 stays black: transparent pixels must be black in the colour bits so that the AND
// mask leaves the screen unchanged beneath them.
constexpr int kTransparentIndex = 0;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint16_t kIconResourceType = 1;

// Masked: every pixel is opaque or transparent, as the palettised and 24-bit images need.
enum class Edges { Masked, Smooth };

QImage drawIcon(int size, Edges edges) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kDesignSize, size / kDesignSize);

    // The picture: sky, sun, hills, in a dark frame.
    const QRectF frame(2, 4, 38, 32);
    QPainterPath framePath;
    framePath.addRoundedRect(frame, 4, 4);
    QLinearGradient sky(0, frame.top(), 0, frame.bottom());
    sky.setColorAt(0, QColor(70, 140, 230));
    sky.setColorAt(1, QColor(190, 225, 250));
    painter.fillPath(framePath, sky);
    painter.save();
    painter.setClipPath(framePath);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 210, 60));
    painter.drawEllipse(QPointF(12, 13), 5, 5);
    QPainterPath hills(QPointF(frame.left(), 28));
    hills.cubicTo(12, 20, 20, 22, 28, 27);
    hills.cubicTo(33, 24, 37, 22, frame.right(), 24);
    hills.lineTo(frame.bottomRight());
    hills.lineTo(frame.bottomLeft());
    hills.closeSubpath();
    QLinearGradient grass(0, 20, 0, frame.bottom());
    grass.setColorAt(0, QColor(110, 190, 70));
    grass.setColorAt(1, QColor(40, 120, 40));
    painter.setBrush(grass);
    painter.drawPath(hills);
    painter.restore();
    painter.setPen(QPen(QColor(40, 50, 70), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(framePath);

    // The caption letter, a bold T, outlined so it stands out from the picture.
    QPainterPath bar, stem;
    bar.addRect(QRectF(23, 22, 23, 8));
    stem.addRect(QRectF(30.5, 22, 8, 24));
    const QPainterPath letter = bar.united(stem);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(letter);
    QLinearGradient red(0, 22, 0, 46);
    red.setColorAt(0, QColor(236, 60, 50));
    red.setColorAt(1, QColor(170, 20, 30));
    painter.setPen(Qt::NoPen);
    painter.fillPath(letter, red);
    painter.end();
    if (edges == Edges::Smooth)
        return image;

    // The ICO mask is on or off: decide each pixel once, so every masked image agrees.
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x)
            line[x] = qAlpha(line[x]) >= kOpaqueAlpha ? (line[x] | 0xff000000u) : 0u;
    }
    return image;
}

using Palette = std::array<QRgb, kPaletteSize>;

struct ColourCount {
    QRgb colour;
    int count;
};

// Median cut: split the box with the widest channel range at its weighted median until the
// palette is full or every box holds one colour.
Palette makePalette(const QImage& image) {
    std::map<QRgb, int> histogram;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb pixel = image.pixel(x, y); qAlpha(pixel) != 0)
                ++histogram[pixel & 0xffffffu];
    std::vector<ColourCount> colours;
    for (const auto& [colour, count] : histogram)
        colours.push_back({colour, count});

    using Box = std::vector<ColourCount>;
    std::vector<Box> boxes;
    if (!colours.empty())
        boxes.push_back(colours);
    const auto channel = [](QRgb colour, int which) {
        return which == 0 ? qRed(colour) : which == 1 ? qGreen(colour) : qBlue(colour);
    };
    const auto widestChannel = [&](const Box& box, int& range) {
        int best = 0;
        range = -1;
        for (int which = 0; which < 3; ++which) {
            int low = 255, high = 0;
            for (const ColourCount& entry : box) {
                low = std::min(low, channel(entry.colour, which));
                high = std::max(high, channel(entry.colour, which));
            }
            if (high - low > range) {
                range = high - low;
                best = which;
            }
        }
        return best;
    };
    while (static_cast<int>(boxes.size()) < kPaletteSize - 1) {
        int chosen = -1, chosenRange = 0, chosenChannel = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            int range = 0;
            const int which = widestChannel(boxes[i], range);
            if (boxes[i].size() > 1 && range > chosenRange) {
                chosen = static_cast<int>(i);
                chosenRange = range;
                chosenChannel = which;
            }
        }
        if (chosen < 0)
            break;
        Box box = std::move(boxes[static_cast<std::size_t>(chosen)]);
        std::sort(box.begin(), box.end(), [&](const ColourCount& a, const ColourCount& b) {
            return channel(a.colour, chosenChannel) < channel(b.colour, chosenChannel);
        });
        long total = 0;
        for (const ColourCount& entry : box)
            total += entry.count;
        long seen = 0;
        std::size_t split = 1;
        for (; split < box.size() - 1; ++split) {
            seen += box[split - 1].count;
            if (2 * seen >= total)
                break;
        }
        boxes[static_cast<std::size_t>(chosen)] =
            Box(box.begin(), box.begin() + static_cast<long>(split));
        boxes.push_back(Box(box.begin() + static_cast<long>(split), box.end()));
    }

    Palette palette{};
    palette.fill(qRgb(0, 0, 0));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        long red = 0, green = 0, blue = 0, count = 0;
        for (const ColourCount& entry : boxes[i]) {
            red += long{qRed(entry.colour)} * entry.count;
            green += long{qGreen(entry.colour)} * entry.count;
            blue += long{qBlue(entry.colour)} * entry.count;
            count += entry.count;
        }
        palette[i + 1] = qRgb(static_cast<int>((red + count / 2) / count),
                              static_cast<int>((green + count / 2) / count),
                              static_cast<int>((blue + count / 2) / count));
    }
    return palette;
}

std::uint8_t nearestIndex(const Palette& palette, QRgb colour) {
    int best = 1;
    long bestDistance = -1;
    for (int i = 1; i < kPaletteSize; ++i) {
        const long red = qRed(colour) - qRed(palette[static_cast<std::size_t>(i)]);
        const long green = qGreen(colour) - qGreen(palette[static_cast<std::size_t>(i)]);
        const long blue = qBlue(colour) - qBlue(palette[static_cast<std::size_t>(i)]);
        const long distance = red * red + green * green + blue * blue;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

class LittleEndian {
public:
    void u8(unsigned value) { bytes_.push_back(static_cast<std::uint8_t>(value)); }
    void u16(unsigned value) {
        u8(value & 0xffu);
        u8((value >> 8) & 0xffu);
    }
    void u32(std::uint32_t value) {
        u16(value & 0xffffu);
        u16(value >> 16);
    }
    void append(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

int rowStride(int width, int bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// One icon image as stored in the file: a bitmap header with the doubled height, the palette
// for 8 bits, the colour rows (32 bits: blue, green, red, straight alpha) and then the mask rows,
// both bottom-up. The mask marks what the masked images leave transparent.
std::vector<std::uint8_t> iconImage(const QImage& image, int bitsPerPixel) {
    const int size = image.width();
    const int colourStride = rowStride(size, bitsPerPixel);
    const int maskStride = rowStride(size, 1);
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>((colourStride + maskStride) * size);
    const bool palettised = bitsPerPixel == 8;
    Palette palette{};
    if (palettised)
        palette = makePalette(image);

    LittleEndian out;
    out.u32(kInfoHeaderSize);
    out.u32(static_cast<std::uint32_t>(size));
    out.u32(static_cast<std::uint32_t>(2 * size));
    out.u16(1); // planes
    out.u16(static_cast<unsigned>(bitsPerPixel));
    out.u32(0); // no compression
    out.u32(pixelBytes);
    out.u32(0);
    out.u32(0);
    out.u32(palettised ? kPaletteSize : 0); // colours used
    out.u32(0);                             // all colours important
    if (palettised)
        for (QRgb colour : palette) {
            out.u8(static_cast<unsigned>(qBlue(colour)));
            out.u8(static_cast<unsigned>(qGreen(colour)));
            out.u8(static_cast<unsigned>(qRed(colour)));
            out.u8(0);
        }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(colourStride), 0);
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool opaque = qAlpha(pixel) != 0;
            if (palettised) {
                row[static_cast<std::size_t>(x)] =
                    opaque ? nearestIndex(palette, pixel) : kTransparentIndex;
            } else if (bitsPerPixel == 32) {
                const auto at = static_cast<std::size_t>(4 * x);
                row[at] = static_cast<std::uint8_t>(qBlue(pixel));
                row[at + 1] = static_cast<std::uint8_t>(qGreen(pixel));
                row[at + 2] = static_cast<std::uint8_t>(qRed(pixel));
                row[at + 3] = static_cast<std::uint8_t>(qAlpha(pixel));
            } else if (opaque) {
                row[static_cast<std::size_t>(3 * x)] = static_cast<std::uint8_t>(qBlue(pixel));
                row[static_cast<std::size_t>(3 * x + 1)] = static_cast<std::uint8_t>(qGreen(pixel));
                row[static_cast<std::size_t>(3 * x + 2)] = static_cast<std::uint8_t>(qRed(pixel));
            }
        }
        out.append(row);
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < size; ++x)
            if (qAlpha(image.pixel(x, y)) < kOpaqueAlpha)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        out.append(row);
    }
    return out.bytes();
}

struct IconEntry {
    int size;
    int bitsPerPixel;
    bool png = false;
};

// The order of the images in the file. The masked ones come first: readers that take the first
// image of a size (the program's own window icon does) keep the look they always had.
constexpr std::array<IconEntry, 9> kEntries{
    {{16, 8}, {32, 8}, {48, 8}, {16, 24}, {16, 32}, {24, 32}, {32, 32}, {48, 32}, {256, 32, true}}};
// The directory's one byte for the width and the height holds 0 for 256.
constexpr int kLargestInDirectory = 255;

// Qt's PNG writer adds no time or text of its own, so the bytes depend on the pixels alone.
std::vector<std::uint8_t> pngImage(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> iconFile() {
    std::vector<std::vector<std::uint8_t>> images;
    for (const IconEntry& entry : kEntries) {
        const bool masked = entry.bitsPerPixel < 32;
        const QImage drawn = drawIcon(entry.size, masked ? Edges::Masked : Edges::Smooth);
        images.push_back(entry.png ? pngImage(drawn) : iconImage(drawn, entry.bitsPerPixel));
        if (images.back().empty())
            return {};
    }

    constexpr std::uint32_t kDirectoryHeaderSize = 6;
    constexpr std::uint32_t kDirectoryEntrySize = 16;
    LittleEndian out;
    out.u16(0);
    out.u16(kIconResourceType);
    out.u16(static_cast<unsigned>(kEntries.size()));
    std::uint32_t offset =
        kDirectoryHeaderSize + kDirectoryEntrySize * static_cast<std::uint32_t>(kEntries.size());
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        const int side = kEntries[i].size > kLargestInDirectory ? 0 : kEntries[i].size;
        out.u8(static_cast<unsigned>(side));
        out.u8(static_cast<unsigned>(side));
        out.u8(0);  // colour count: 0 for 256 colours and more
        out.u8(0);  // reserved
        out.u16(1); // planes
        out.u16(static_cast<unsigned>(kEntries[i].bitsPerPixel));
        out.u32(static_cast<std::uint32_t>(images[i].size()));
        out.u32(offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images)
        out.append(image);
    return out.bytes();
}

bool writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// The sizes of the desktop's icon theme folders (hicolor/<n>x<n>/apps).
constexpr std::array kDesktopSizes{16, 24, 32, 48, 64, 128, 256};

bool writeDesktopPngs(const QString& directory) {
    for (int size : kDesktopSizes) {
        const QString name = QDir(directory).filePath(QStringLiteral("tessivo-%1.png").arg(size));
        if (!drawIcon(size, Edges::Smooth).save(name, "PNG"))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <out.ico> <png-directory>\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> ico = iconFile();
    if (ico.empty() || !writeFile(argv[1], ico)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (!writeDesktopPngs(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write the PNGs into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
