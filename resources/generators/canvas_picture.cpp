// Draws the canvas's first picture, a lake among mountains on a bright afternoon, and writes it
// as a baseline JPEG. Everything is deterministic, so a rebuild gives the same bytes.
//
//   generate_canvas_picture <out.jpg>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 268;
// The first water row: the sky fills rows 0 to 167 and the lake the 100 rows from 168 to 267.
constexpr int kHorizon = 168;
constexpr int kQuality = 97;
// Shared by the sun disc in drawSky and the sunlit ripples in drawLake, so moving it moves both.
constexpr double kSunX = 286;
constexpr double kSunY = 92;

// A small generator of our own: std::uniform_*_distribution differ between standard libraries.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    // An xorshift step divided by 2^32. A non-zero state never turns into zero, so results lie
    // strictly between 0 and 1; a zero seed would return 0 forever.
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 4294967296.0;
    }
    // Takes one step of the generator. Callers make at most one draw per statement, because C++
    // leaves the order of argument evaluation open and another order would change the picture.
    double between(double low, double high) { return low + (high - low) * next(); }

private:
    std::uint32_t state_;
};

// One octave-summed value noise row, enough for ridges and shore lines.
std::vector<double> ridge(Random& random, int points, double roughness) {
    std::vector<double> heights(static_cast<std::size_t>(points), 0.0);
    double amplitude = 1.0;
    // For 401 points the steps are 200, 100, 50, 25, 12, 6, 3 and 1. The octaves are summed
    // without normalising, so heights can pass 1 or -1 but stay within 1 / (1 - roughness) for a
    // roughness below 1.
    for (int step = points / 2; step >= 1; step /= 2) {
        double previous = random.between(-1, 1);
        double nextValue = random.between(-1, 1);
        for (int i = 0; i < points; ++i) {
            // True at i = 0 as well, so the value first drawn into previous is discarded. That
            // draw still advances the generator, and removing it would shift everything drawn
            // later.
            if (i % step == 0) {
                previous = nextValue;
                nextValue = random.between(-1, 1);
            }
            const double t = static_cast<double>(i % step) / step;
            // Flattens the slope at both ends of a step so that neighbouring segments join without
            // a kink: t = 0.25 gives about 0.16. At step 1, t stays 0 and each point takes its own
            // random value.
            const double smooth = t * t * (3 - 2 * t);
            heights[static_cast<std::size_t>(i)] +=
                amplitude * (previous + (nextValue - previous) * smooth);
        }
        amplitude *= roughness;
    }
    return heights;
}

QPainterPath mountainPath(Random& random, double baseY, double height, double roughness) {
    // One point more than the width, because the outline runs from x = 0 to x = kWidth inclusive.
    const std::vector<double> heights = ridge(random, kWidth + 1, roughness);
    QPainterPath path(QPointF(0, kHorizon + 1));
    // A noise height of 0 lies at 0.55 of the layer's height. With baseY 138 and height 70, noise
    // of -1, 0 and 1 gives y = 131, 99.5 and 68.
    for (int x = 0; x <= kWidth; ++x)
        path.lineTo(x, baseY - height * (0.55 + 0.45 * heights[static_cast<std::size_t>(x)]));
    // Closing one row below the horizon extends the fill over row 168, which the sky does not
    // paint and drawLake mirrors first.
    path.lineTo(kWidth, kHorizon + 1);
    path.closeSubpath();
    return path;
}

void drawSky(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, kHorizon);
    // Light at the top left, where the caption starts out in dark red.
    sky.setColorAt(0.0, QColor(140, 184, 232));
    sky.setColorAt(0.5, QColor(176, 208, 240));
    sky.setColorAt(0.85, QColor(226, 234, 244));
    sky.setColorAt(1.0, QColor(246, 240, 222));
    painter.fillRect(0, 0, kWidth, kHorizon, sky);

    QRadialGradient glow(QPointF(kSunX, kSunY), 130);
    glow.setColorAt(0.0, QColor(255, 252, 235, 255));
    glow.setColorAt(0.12, QColor(255, 246, 210, 220));
    glow.setColorAt(0.4, QColor(255, 236, 190, 80));
    // Alpha 0 at the rim lets the fill cover the whole sky: pixels beyond the radius of 130 take
    // this last stop and keep their colour.
    glow.setColorAt(1.0, QColor(255, 230, 180, 0));
    painter.fillRect(0, 0, kWidth, kHorizon, glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 248, 226));
    painter.drawEllipse(QPointF(kSunX, kSunY), 9, 9);
}

void drawClouds(QPainter& painter, Random& random) {
    painter.setPen(Qt::NoPen);
    for (int cloud = 0; cloud < 9; ++cloud) {
        const double centreX = random.between(-20, kWidth + 20);
        const double centreY = random.between(18, 96);
        const double length = random.between(50, 130);
        for (int puff = 0; puff < 22; ++puff) {
            const double x = centreX + random.between(-length / 2, length / 2);
            const double y = centreY + random.between(-5, 5);
            const double radius = random.between(4, 10);
            QRadialGradient shade(QPointF(x, y - radius / 3), radius);
            // Lower clouds turn bluer, since blue stays at 255 while red and green drop from 249
            // at the top of the range to 226 at the bottom.
            const int shadow = static_cast<int>(255 - centreY * 0.3);
            shade.setColorAt(0.0, QColor(shadow, shadow, 255, 110));
            shade.setColorAt(1.0, QColor(shadow, shadow, 255, 0));
            painter.setBrush(shade);
            painter.drawEllipse(QPointF(x, y), radius * 3.2, radius * 0.8);
        }
    }
}

void drawMountains(QPainter& painter, Random& random) {
    struct Layer {
        double baseY, height, roughness;
        QColor top, bottom;
    };
    // Painted from back to front, so the order matters: each layer sits lower, is less tall and
    // covers part of the one before.
    const Layer layers[] = {
        {kHorizon - 30.0, 70, 0.55, QColor(164, 180, 210), QColor(204, 212, 226)},
        {kHorizon - 14.0, 58, 0.60, QColor(112, 132, 172), QColor(160, 172, 194)},
        {kHorizon - 2.0, 40, 0.62, QColor(66, 96, 110), QColor(98, 124, 122)},
    };
    painter.setPen(Qt::NoPen);
    for (const Layer& layer : layers) {
        QLinearGradient fill(0, layer.baseY - layer.height, 0, kHorizon);
        fill.setColorAt(0, layer.top);
        fill.setColorAt(1, layer.bottom);
        painter.setBrush(fill);
        painter.drawPath(mountainPath(random, layer.baseY, layer.height, layer.roughness));
    }
}

void drawTrees(QPainter& painter, Random& random, double fromX, double toX, double groundY,
               int count, double scale) {
    // Clears the pen that drawShore's grass blades leave set; it would outline the trees.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = random.between(fromX, toX);
        const double height = scale * random.between(18, 34);
        const double width = height * random.between(0.28, 0.4);
        const double baseY = groundY + random.between(-3, 3) * scale;
        // Lies between 58 and 91, which keeps green - 20 and green + 30 below within the range of
        // a colour channel.
        const int green = static_cast<int>(random.between(58, 92));
        QPainterPath tree;
        tree.moveTo(x, baseY - height);
        // Down the right side, each tier juts out and then steps back to half its reach. The
        // lowest is at 4 / 4.6, about 0.87 of the height, just above the foot of the foliage at
        // 0.88.
        for (int tier = 1; tier <= 4; ++tier) {
            const double y = baseY - height + height * tier / 4.6;
            tree.lineTo(x + width * tier / 4.0, y);
            tree.lineTo(x + width * tier / 8.0, y);
        }
        tree.lineTo(x + width * 0.5, baseY - height * 0.12);
        tree.lineTo(x - width * 0.5, baseY - height * 0.12);
        // The left side goes upwards, inner point before outer, so the outline continues round
        // without crossing itself.
        for (int tier = 4; tier >= 1; --tier) {
            const double y = baseY - height + height * tier / 4.6;
            tree.lineTo(x - width * tier / 8.0, y);
            tree.lineTo(x - width * tier / 4.0, y);
        }
        tree.closeSubpath();
        QLinearGradient shade(x - width / 2, 0, x + width / 2, 0);
        shade.setColorAt(0, QColor(20, green - 20, 40));
        shade.setColorAt(1, QColor(60, green + 30, 54));
        painter.setBrush(shade);
        painter.drawPath(tree);
        painter.setBrush(QColor(54, 38, 30));
        // Starts 0.14 of the height above the base, overlapping the foliage that ends at 0.12, so
        // no gap opens between them.
        painter.drawRect(QRectF(x - scale, baseY - height * 0.14, 2 * scale, height * 0.16));
    }
}

void drawLake(QPainter& painter, Random& random, const QImage& sky) {
    // The water mirrors what stands above the horizon, darkened, broken up by ripples.
    for (int y = kHorizon; y < kHeight; ++y) {
        // Row 168 mirrors itself and row 267 mirrors row 69. The check below matters once the lake
        // is made taller than the sky, when no rows are left to mirror.
        const int mirrored = 2 * kHorizon - y;
        if (mirrored < 0)
            break;
        const double depth = static_cast<double>(y - kHorizon) / (kHeight - kHorizon);
        // The sway grows towards the viewer but stays under 5.5 pixels, so the 8 pixels added on
        // each side of the row keep the picture's edges covered.
        const double wave = std::sin(y * 0.9) * (1.5 + depth * 4.0);
        const QImage line = sky.copy(0, mirrored, kWidth, 1);
        painter.drawImage(QRectF(wave - 8, y, kWidth + 16, 1), line);
        painter.fillRect(QRectF(0, y, kWidth, 1),
                         QColor(30, 70, 100, static_cast<int>(60 + 90 * depth)));
    }
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        const double y = random.between(kHorizon + 2, kHeight);
        const double depth = (y - kHorizon) / (kHeight - kHorizon);
        const double x = random.between(0, kWidth);
        const double length = random.between(4, 18) * (0.4 + depth);
        // The sun's reflection widens from about 21 pixels either side of kSunX near the horizon
        // to almost 60 at the bottom.
        const bool sunlit = std::abs(x - kSunX) < 20 + depth * 40;
        painter.setBrush(sunlit ? QColor(255, 226, 170, 150) : QColor(200, 210, 235, 60));
        painter.drawRect(QRectF(x, y, length, 1));
    }
}

void drawShore(QPainter& painter, Random& random) {
    // Drawn for the full width although the shore ends at x = 170: the point count sets the octave
    // steps and the number of draws, so a shorter row would change the shore and what follows.
    const std::vector<double> edge = ridge(random, kWidth + 1, 0.6);
    QPainterPath shore(QPointF(0, kHeight));
    for (int x = 0; x <= 170; ++x) {
        const double fall = static_cast<double>(x) / 170.0;
        // Without the noise, the edge falls from y = 214 at the left to 264 at x = 170, four
        // pixels above the bottom.
        shore.lineTo(x, 214 + 50 * fall * fall + 6 * edge[static_cast<std::size_t>(x)]);
    }
    shore.lineTo(170, kHeight);
    shore.closeSubpath();
    QLinearGradient grass(0, 205, 0, kHeight);
    grass.setColorAt(0, QColor(86, 122, 58));
    grass.setColorAt(1, QColor(40, 66, 30));
    painter.setPen(Qt::NoPen);
    painter.setBrush(grass);
    painter.drawPath(shore);

    for (int blade = 0; blade < 900; ++blade) {
        const double x = random.between(0, 165);
        const double fall = x / 170.0;
        const double top = 214 + 50 * fall * fall;
        // Blades may root up to 4 pixels below the picture, so that their tips still fill the last
        // rows.
        const double y = random.between(top, kHeight + 4);
        const double length = random.between(3, 9);
        const int green = static_cast<int>(random.between(80, 150));
        painter.setPen(QPen(QColor(static_cast<int>(green * 0.55), green, 40, 200), 1));
        painter.drawLine(QPointF(x, y), QPointF(x + random.between(-2, 2), y - length));
    }
    drawTrees(painter, random, 6, 120, 236, 9, 1.8);
}

// Film grain: gives the picture the fine texture of a photograph.
void addGrain(QImage& image, Random& random) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The cast cuts towards zero, giving -8 to 8. One shift for the three channels alters
            // brightness and adds no coloured specks.
            const int shift = static_cast<int>(random.between(-9, 9));
            const auto clamp = [](int value) { return value < 0 ? 0 : value > 255 ? 255 : value; };
            const QRgb pixel = line[x];
            // qRgb keeps the low 8 bits of a channel, so an unclamped 260 would wrap round to 4.
            line[x] = qRgb(clamp(qRed(pixel) + shift), clamp(qGreen(pixel) + shift),
                           clamp(qBlue(pixel) + shift));
        }
    }
}

QImage drawLandscape() {
    Random random(20261220);
    // A new QImage starts with undefined pixels; the sky, land and lake together have to paint
    // every row. The 32-bit format is what addGrain's cast to QRgb relies on.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSky(painter);
    drawClouds(painter, random);
    drawMountains(painter, random);
    drawTrees(painter, random, 190, 400, kHorizon + 1, 40, 0.6);
    painter.end();

    // A deep copy taken once the land is finished: drawLake paints into image while reading from
    // this one, and the far trees are already in it to be reflected.
    const QImage aboveHorizon = image.copy();
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawLake(painter, random, aboveHorizon);
    drawShore(painter, random);
    painter.end();
    // Comes last so that the water gets grain of its own and does not mirror the sky's.
    addGrain(image, random);
    return image;
}

bool writeBaselineJpeg(const QImage& image, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    // Has to be set before jpeg_create_compress, which reports through it. The standard handler
    // exits the process on a fatal error, so false is returned just for a failed open or close.
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, out);
    compressor.image_width = static_cast<JDIMENSION>(image.width());
    compressor.image_height = static_cast<JDIMENSION>(image.height());
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets quality, coding and sampling, so those
    // settings have to follow it.
    jpeg_set_defaults(&compressor);
    // TRUE caps the quantisation values at 255, as baseline JPEG requires.
    jpeg_set_quality(&compressor, kQuality, TRUE);
    compressor.optimize_coding = TRUE;
    // Full-resolution chroma: the sunset's colour edges stay clean.
    for (int component = 0; component < 3; ++component) {
        compressor.comp_info[component].h_samp_factor = 1;
        compressor.comp_info[component].v_samp_factor = 1;
    }
    jpeg_start_compress(&compressor, TRUE);
    // Packs pixels as red, green and blue bytes, matching JCS_RGB with three components; the drawn
    // image holds four bytes per pixel.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    while (compressor.next_scanline < compressor.image_height) {
        auto* row =
            const_cast<JSAMPLE*>(rgb.constScanLine(static_cast<int>(compressor.next_scanline)));
        // Advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.jpg>\n", argv[0]);
        return 2;
    }
    // Exit code 1 means the file could not be written, 2 a wrong argument count.
    if (!writeBaselineJpeg(drawLandscape(), argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
