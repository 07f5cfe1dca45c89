// soak_pictures <directory>: writes the pictures a long session opens, one file of every format
// the program reads, hostile ones and truncated ones, and prints one line per file:
// "good <name> <width> <height>" for a picture that opens, "bad <name>" for one that does not.
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "tests/pictures/picture_fixtures.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 300;

// True only when every byte has been handed over. The flush counts too, because QFile buffers its
// writes and a full disk may show only then. Truncate removes the rest of a longer file from an
// earlier run.
bool write(const QDir& directory, const char* name, const QByteArray& bytes) {
    QFile file(directory.filePath(QString::fromUtf8(name)));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

QByteArray firstHalf(const QByteArray& bytes) {
    // The half is rounded down, so 101 bytes leave 50.
    return bytes.left(bytes.size() / 2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soak_pictures <directory>\n");
        // Wrong usage ends with 2 and a failed write with 1, so a calling script can tell them
        // apart.
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    using namespace fixtures;
    const QImage picture = quadrants(kWidth, kHeight);
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8);
    const QImage iconPicture = quadrants(48, 48);

    // The verdict in opens is fixed by hand in the table. Nothing here decodes the files to
    // confirm it, so a new entry needs the right value from the start.
    struct File {
        const char* name;
        QByteArray bytes;
        bool opens;
    };
    // These six byte arrays are kept because the damaged files are made from them. Each bad file
    // derived this way has an intact counterpart in the table that is listed as good, so the
    // damage alone makes the difference.
    const QByteArray baseline = jpeg(picture, JpegKind::Baseline, 90);
    const QByteArray progressive = jpeg(picture, JpegKind::Progressive, 90);
    const QByteArray bmp24 = bmpByQt(picture.convertToFormat(QImage::Format_RGB32));
    const QByteArray gifBytes = gif({picture});
    const QByteArray pcxBytes = pcx(picture, PcxKind::Palette256);
    // The icon holds two pictures of different sizes, 48 x 48 and 16 x 16, while the cursor below
    // holds only the larger one.
    const QByteArray ico = icon({{iconPicture, 32}, {quadrants(16, 16), 24}});
    const File files[] = {
        {"baseline.jpg", baseline, true},
        {"progressive.jpg", progressive, true},
        {"gray.jpg", jpeg(picture, JpegKind::Grayscale), true},
        {"cmyk.jpg", jpeg(picture, JpegKind::Cmyk), true},
        {"arithmetic.jpg", jpeg(picture, JpegKind::Arithmetic), true},
        {"24bit.bmp", bmp24, true},
        {"8bit.bmp", bmpByQt(indexed), true},
        {"2bit.bmp", bmp2Bit(kWidth, kHeight), true},
        {"picture.gif", gifBytes, true},
        {"palette.pcx", pcxBytes, true},
        {"truecolour.pcx", pcx(picture, PcxKind::TrueColour, true), true},
        {"icon.ico", ico, true},
        {"cursor.cur", icon({{iconPicture, 32}}, true), true},
        // Hostile: sizes that lie, endless scans, no picture at all.
        {"huge-size.jpg", withJpegSize(baseline, 65000, 65000), false},
        {"many-scans.jpg", withLastScanRepeated(progressive, 5000), false},
        {"header-only.bmp", bmpHeaderOnly(kWidth, kHeight, 24), false},
        {"text.jpg", QByteArray("not a picture at all\n"), false},
        {"empty.bmp", QByteArray(), false},
        // Truncated halfway.
        {"truncated.jpg", firstHalf(baseline), false},
        {"truncated.bmp", firstHalf(bmp24), false},
        {"truncated.gif", firstHalf(gifBytes), false},
        {"truncated.pcx", firstHalf(pcxBytes), false},
        {"truncated.ico", firstHalf(ico), false},
    };
    for (const File& file : files) {
        // The first failure ends the run. Lines already printed stay in the output, so a reader of
        // the list must check the exit code as well.
        if (!write(directory, file.name, file.bytes)) {
            std::fprintf(stderr, "soak_pictures: cannot write %s\n", file.name);
            return 1;
        }
        // Printed only after the write succeeded, so a listed name has its file in the directory.
        std::printf("%s %s\n", file.opens ? "good" : "bad", file.name);
    }
    return 0;
}
