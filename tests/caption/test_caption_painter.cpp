/*
 * Checks the caption painter by drawing onto white images and comparing pixels, without a window.
 * Most tests build the expected picture another way, by painting lines one at a time, drawing text
 * without mnemonics or using Qt's own text drawing, and ask for equality. Others scan for ink to
 * check colour, clipping and the reported bounds. The last group tells the bitmap face of 宋体 from
 * its outline face by how much of the ink is in the pure colour. Font substitutions must be
 * installed before the first drawing.
 */
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "runtime/gui/caption_painter.h"
#include "runtime/gui/fonts.h"
#include "runtime/gui/text_drawing.h"

using rt::Text;
using rt::gui::FontDescription;

namespace {

// Smaller than the caption's rectangle in height, as on the program's canvas, so ink below row 267
// does not show in these images.
const QSize kCanvasSize(400, 268);
const QRect kCaptionRect(6, 8, 386, 528);
const QRgb kPaper = qRgb(255, 255, 255);
constexpr std::uint32_t kInitialColour = 0x000080; // red 128

// A fresh white sheet; the tests count as ink whatever is not exactly this white.
QImage paper(QSize size = kCanvasSize) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPaper);
    return image;
}

// Paints through the code under test. Without a font argument the painter gets no description and
// must use its default font.
QImage painted(const QString& text, QRect rect = kCaptionRect,
               std::uint32_t colour = kInitialColour,
               const std::optional<FontDescription>& font = std::nullopt) {
    QImage image = paper();
    QPainter painter(&image);
    rt::gui::paintCaption(painter, rect, Text::fromQString(text), colour, font);
    return image;
}

// The face the default caption draws in on a picture.
QFont drawnInterfaceFont() {
    return rt::gui::drawnFont(rt::gui::defaultInterfaceFont(), 1.0);
}

// The same text drawn without mnemonics, for the cases that only the ampersand changes.
QImage drawnPlainly(const QString& text, QRect rect) {
    QImage image = paper();
    QPainter painter(&image);
    painter.setFont(drawnInterfaceFont());
    painter.setPen(rt::gui::toQColor(kInitialColour));
    rt::gui::drawTextInRect(painter, rect, Qt::AlignLeft | Qt::AlignTop, text);
    return image;
}

// Grows a rectangle pixel by pixel around the ink. A sheet without ink gives a null rectangle, and
// right() and bottom() are the last inked column and row.
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != kPaper)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Measured on the interface font and not on the face that draws, because the painter spaces its
// lines by the former.
int lineSpacing() {
    return QFontMetrics(rt::gui::defaultInterfaceFont()).lineSpacing();
}

// Both images painted over each other, for text that must equal its lines drawn one by one.
QImage overlaid(const QImage& first, const QImage& second) {
    // Where both have ink the second wins. The tests use it for lines that lie below each other,
    // where the order hardly matters.
    QImage result = first;
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            if (second.pixel(x, y) != kPaper)
                result.setPixel(x, y, second.pixel(x, y));
        }
    }
    return result;
}

} // namespace

class TestCaptionPainter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void colourValueIsBlueGreenRed();
    void glyphsOnlyInTheColourAndInsideTheRectangle();
    void emptyTextDrawsNothing();
    void lineBreaks_data();
    void lineBreaks();
    void wrapsAtWordsButNeverBreaksAWord();
    void singleAmpersandUnderlinesTheNextCharacter();
    void doubleAmpersandDrawsOneAmpersand();
    void fontThatCannotBeMadeDrawsTheDefaultFont();
    void describedStylesChangeTheGlyphs();
    void boundsHoldAllInk_data();
    void boundsHoldAllInk();
    void boundsAreTheLinesNotTheRectangle();
    void songFaceBySize_data();
    void songFaceBySize();
    void scaledDisplayDrawsTheOutlineFace();
    void turnedSongDrawsTheOutlineFace();
};

// Runs once before the other tests, since the faces they name are looked up through these
// substitutions.
void TestCaptionPainter::initTestCase() {
    rt::gui::installFontSubstitutions();
}

void TestCaptionPainter::colourValueIsBlueGreenRed() {
    // The lowest byte is red: 0x99 is red, 0x66 green and 0x33 blue.
    QCOMPARE(rt::gui::toQColor(0x00336699), QColor(0x99, 0x66, 0x33));
    // The top byte is ignored; 0xFF there changes neither the colour nor its opacity.
    QCOMPARE(rt::gui::toQColor(0xFF000080), QColor(128, 0, 0));
}

// Paints a text too large for a small rectangle and checks each inked pixel for place and colour,
// then checks that the ink reaches the rectangle's far edges.
void TestCaptionPainter::glyphsOnlyInTheColourAndInsideTheRectangle() {
    const std::uint32_t colour = 0x00C08020; // red 0x20, green 0x80, blue 0xC0
    const QColor ink = rt::gui::toQColor(colour);
    // The last column is 149 and the last row 59.
    const QRect rect(30, 20, 120, 40);
    const QString text =
        QString::fromUtf8("WWWWWWWWWWWW 这里写入图片要加的内容\r\n\r\n  可以拉住本控键"
                          "(图片上的字) 移动到图片各处");
    // Strokes of a large bold font cover whole pixels, which then show the colour itself.
    FontDescription large = FontDescription::ofDefaultInterfaceFont();
    // The third argument is the resolution that turns points into pixels: 20 points at 96 dots an
    // inch are about 27 pixels.
    large.setMember(FontDescription::kSize, 20, 96.0);
    large.setMember(FontDescription::kBold, 1);
    const QImage image = painted(text, rect, colour, large);

    int inkPixels = 0;
    int fullInkPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.rgb() == kPaper)
                continue;
            ++inkPixels;
            QVERIFY2(rect.contains(x, y), qPrintable(QString("ink at %1,%2").arg(x).arg(y)));
            // Antialiased edges mix ink and paper in one proportion for all three channels; the
            // red channel, farthest from the paper, measures it best.
            const double coverage = (255.0 - pixel.red()) / (255.0 - ink.red());
            QVERIFY(qAbs(pixel.green() - (255.0 - coverage * (255 - ink.green()))) <= 2.0);
            QVERIFY(qAbs(pixel.blue() - (255.0 - coverage * (255 - ink.blue()))) <= 2.0);
            if (pixel == ink)
                ++fullInkPixels;
        }
    }
    QVERIFY(inkPixels > 0);
    QVERIFY(fullInkPixels > 0);
    // The text overflows the rectangle both ways, so the clip reaches its right and bottom edges.
    const QRect bounds = inkBounds(image);
    // The right edge has to be met exactly, as the row of W is cut there. At the bottom a gap of
    // two rows is allowed, since glyphs need not have ink in the last ones.
    QCOMPARE(bounds.right(), rect.right());
    QVERIFY(bounds.bottom() >= rect.bottom() - 2);
}

void TestCaptionPainter::emptyTextDrawsNothing() {
    QCOMPARE(painted(QString()), paper());
}

// Each row names the text, its first and last lines, and how many line heights lie between them.
// CR LF must count as one break, so its last line has index 1, while two pairs in a row give index
// 2.
void TestCaptionPainter::lineBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("lastLineIndex");
    QTest::newRow("CR LF") << "Ab\r\ncd"
                           << "Ab"
                           << "cd" << 1;
    QTest::newRow("an empty line between") << "Ab\r\n\r\ncd"
                                           << "Ab"
                                           << "cd" << 2;
    QTest::newRow("lone LF") << "Ab\ncd"
                             << "Ab"
                             << "cd" << 1;
    QTest::newRow("lone CR") << "Ab\rcd"
                             << "Ab"
                             << "cd" << 1;
    // The two leading blanks are part of the expected line, so dropping them would shift its
    // glyphs to the left.
    QTest::newRow("blanks at a line start stay")
        << QString::fromUtf8("内容\r\n  可以") << QString::fromUtf8("内容")
        << QString::fromUtf8("  可以") << 1;
}

void TestCaptionPainter::lineBreaks() {
    QFETCH(QString, text);
    QFETCH(QString, firstLine);
    QFETCH(QString, lastLine);
    QFETCH(int, lastLineIndex);
    // The expected picture paints the two lines separately, the last in a rectangle moved down by
    // whole line heights. An empty line in between adds distance but no ink.
    const QImage expected =
        overlaid(painted(firstLine),
                 painted(lastLine, kCaptionRect.translated(0, lastLineIndex * lineSpacing())));
    QCOMPARE(painted(text), expected);
}

// First checks that a line breaks at a blank, then that a word too long for the rectangle is
// clipped and neither broken nor moved.
void TestCaptionPainter::wrapsAtWordsButNeverBreaksAWord() {
    const QFontMetrics metrics(drawnInterfaceFont());
    // One pixel less than the whole text needs, so "ef" no longer fits beside "Abcd" and has to go
    // to the next line.
    const QRect narrow(6, 8, metrics.horizontalAdvance("Abcd ef") - 1, 200);
    const QImage expected =
        overlaid(painted("Abcd", narrow), painted("ef", narrow.translated(0, lineSpacing())));
    QCOMPARE(painted("Abcd ef", narrow), expected);

    // A word wider than the rectangle stays on its line and is cut at the right edge.
    const QString word = QStringLiteral("Abcdefghijklmnopqrstuvwxyz");
    const QImage longWord = painted(word, QRect(6, 8, 40, 200));
    const QRect bounds = inkBounds(longWord);
    // The rectangle starts at 6 and is 40 wide, so its last column is 45.
    QCOMPARE(bounds.right(), 6 + 40 - 1);
    // The same line as in a rectangle wide enough for it, cut off.
    QImage cut = painted(word, QRect(6, 8, kCanvasSize.width() - 6, 200));
    // Whitens everything from column 46 on. The painter is a temporary and has finished by the end
    // of the statement, before the comparison.
    QPainter(&cut).fillRect(QRect(6 + 40, 0, kCanvasSize.width(), kCanvasSize.height()), kPaper);
    QCOMPARE(longWord, cut);
}

// Paints the text with and without the ampersand. The letters must stay where they were, so the
// ampersand itself takes no room.
void TestCaptionPainter::singleAmpersandUnderlinesTheNextCharacter() {
    const QFontMetrics metrics(drawnInterfaceFont());
    // Lines keep the outline face's baseline, whichever face draws.
    const int ascent = QFontMetrics(rt::gui::defaultInterfaceFont()).ascent();
    const QImage marked = painted("A&B");
    const QImage plain = painted("AB");
    QVERIFY(marked != plain);
    // The only difference is a line under the B.
    const int bStart = kCaptionRect.left() + metrics.horizontalAdvance("A");
    const int bEnd = kCaptionRect.left() + metrics.horizontalAdvance("AB");
    for (int y = 0; y < marked.height(); ++y) {
        for (int x = 0; x < marked.width(); ++x) {
            if (marked.pixel(x, y) != plain.pixel(x, y)) {
                // One pixel of slack to the left of B and one past its last column allow for where
                // the underline's ends are rounded to.
                QVERIFY2(x >= bStart - 1 && x <= bEnd && y >= kCaptionRect.top() + ascent,
                         qPrintable(QString("difference at %1,%2").arg(x).arg(y)));
            }
        }
    }
}

void TestCaptionPainter::doubleAmpersandDrawsOneAmpersand() {
    // The expected picture comes from drawing that knows no mnemonics, so its ampersand is an
    // ordinary character.
    QCOMPARE(painted("A&&B"), drawnPlainly("A&B", kCaptionRect));
    // Pairs are taken from the left: four ampersands make two, with no underline.
    QCOMPARE(painted("&&&&"), drawnPlainly("&&", kCaptionRect));
}

// A description from which no font can be made must draw exactly like no description, and so must
// a description of the default font with nothing changed.
void TestCaptionPainter::fontThatCannotBeMadeDrawsTheDefaultFont() {
    FontDescription huge = FontDescription::ofDefaultInterfaceFont();
    // A size far beyond what a font can have, chosen to make the creation fail.
    huge.setMember(FontDescription::kSize, 100'000'000, 96.0);
    const QString text = QString::fromUtf8("这里写入 Abc");
    QCOMPARE(painted(text, kCaptionRect, kInitialColour, huge), painted(text));
    QCOMPARE(painted(text, kCaptionRect, kInitialColour, FontDescription::ofDefaultInterfaceFont()),
             painted(text));
}

// Applies one change at a time to a fresh description, so that a style without effect cannot hide
// behind another. Only a difference from the plain picture is asked for, not a particular look.
void TestCaptionPainter::describedStylesChangeTheGlyphs() {
    const QString text = QString::fromUtf8("这里写入 Abc");
    const QImage plain = painted(text);
    // Angles are in tenths of a degree.
    constexpr int kTenDegrees = 100;
    const std::pair<FontDescription::Member, int> changes[] = {
        {FontDescription::kBold, 1},
        {FontDescription::kItalic, 1},
        {FontDescription::kUnderline, 1},
        {FontDescription::kStrikeOut, 1},
        {FontDescription::kAngle, kTenDegrees}};
    for (const auto& [member, value] : changes) {
        FontDescription styled = FontDescription::ofDefaultInterfaceFont();
        styled.setMember(member, value);
        QVERIFY2(painted(text, kCaptionRect, kInitialColour, styled) != plain,
                 qPrintable(QString::number(member)));
    }
}

// Rows chosen for glyphs that reach beyond their advance or line: slanted letters, descenders,
// underlines, and a word wider than the rectangle. Bounds computed from advances alone would miss
// some of that ink.
void TestCaptionPainter::boundsHoldAllInk_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    const QString caption =
        QString::fromUtf8("这里写入图片要加的内容\r\n\r\n  可以拉住本控键(图片上的字) "
                          "移动到图片各处\r\n\r\nmsn: someone@example.com");
    const QString song = QString::fromUtf8("宋体");
    QTest::newRow("default") << caption << song << 0 << false << false << false;
    QTest::newRow("large italic") << "fjWAVy"
                                  << "Times New Roman" << 60 << false << true << false;
    QTest::newRow("heavy italic") << "jAfy Wf"
                                  << "impact" << 50 << true << true << false;
    QTest::newRow("Kai, all styles")
        << caption << QString::fromUtf8("楷体_GB2312") << 40 << true << true << true;
    QTest::newRow("underlined ampersand") << "&j &y &g"
                                          << "Georgia" << 32 << false << false << false;
    QTest::newRow("italic letters reaching past their advance")
        << "ff ff ff ff ff ff ff ff ff ff\r\njjj"
        << "Georgia" << 60 << false << true << false;
    QTest::newRow("a word wider than the rectangle") << QString(60, u'W') + " fin"
                                                     << "Verdana" << 26 << true << true << true;
}

// Paints the caption and compares its actual ink with what captionBounds() reports for the same
// rectangle, text and font. The bounds may be larger than the ink but must contain all of it.
void TestCaptionPainter::boundsHoldAllInk() {
    QFETCH(QString, text);
    QFETCH(QString, face);
    QFETCH(int, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    FontDescription font = FontDescription::ofDefaultInterfaceFont();
    font.setMember(FontDescription::kFaceName, Text::fromQString(face));
    font.setMember(FontDescription::kSize, size, 96.0);
    font.setMember(FontDescription::kBold, bold ? 1 : 0);
    font.setMember(FontDescription::kItalic, italic ? 1 : 0);
    font.setMember(FontDescription::kUnderline, underline ? 1 : 0);
    // On a large sheet, so that nothing the clip would hide escapes the check.
    const QRect rect(100, 100, 386, 528);
    QImage image = paper(QSize(800, 800));
    {
        QPainter painter(&image);
        rt::gui::paintCaption(painter, rect, Text::fromQString(text), kInitialColour, font);
    }
    const QRect ink = inkBounds(image);
    const QRect bounds = rt::gui::captionBounds(rect, Text::fromQString(text), font);
    // Makes sure there is something to contain; a caption that drew nothing would prove nothing
    // about the bounds.
    QVERIFY(!ink.isEmpty());
    QVERIFY2(bounds.contains(ink), qPrintable(QString("ink %1,%2 %3x%4 outside %5,%6 %7x%8")
                                                  .arg(ink.x())
                                                  .arg(ink.y())
                                                  .arg(ink.width())
                                                  .arg(ink.height())
                                                  .arg(bounds.x())
                                                  .arg(bounds.y())
                                                  .arg(bounds.width())
                                                  .arg(bounds.height())));
}

// The opposite check to boundsHoldAllInk(): returning the whole rectangle would pass there but not
// here.
void TestCaptionPainter::boundsAreTheLinesNotTheRectangle() {
    const QRect bounds = rt::gui::captionBounds(kCaptionRect, Text::fromUtf8("Abc"), std::nullopt);
    QVERIFY(!bounds.isEmpty());
    // Loose limits for one short line: under four line heights, and under 193 of the 386 columns.
    // An empty text has no bounds at all.
    QVERIFY(bounds.height() < 4 * lineSpacing());
    QVERIFY(bounds.width() < kCaptionRect.width() / 2);
    QCOMPARE(rt::gui::captionBounds(kCaptionRect, Text(), std::nullopt), QRect());
}

namespace {

// One line without ampersands, so Qt's plain drawing can serve as the reference. It mixes Chinese
// and Latin letters, as both have to come from the chosen face.
const QString kSongLine = QString::fromUtf8("这里写入图片要加的内容 Tessivo 可以拉住本控键");

// Describes 宋体 at a height given directly in pixels, so that a test can name a strike size without
// converting from points.
FontDescription songAt(int pixels, bool bold = false, bool italic = false) {
    FontDescription song = FontDescription::ofDefaultInterfaceFont();
    song.setMember(FontDescription::kFaceName, Text::fromUtf8("宋体"));
    song.setMember(FontDescription::kSize, pixels, 72.0); // one pixel a point
    song.setMember(FontDescription::kBold, bold);
    song.setMember(FontDescription::kItalic, italic);
    return song;
}

// The tests unpack this by position as solid, then inked, so the order of the fields matters.
struct Ink {
    int solid; // pixels in the caption's colour itself
    int inked; // pixels other than the paper
};

// Solid pixels are also counted as inked, since the ink is not the paper's colour. Equal counts
// therefore mean no blended pixel at all.
Ink inkOf(const QImage& image) {
    const QRgb ink = rt::gui::toQColor(kInitialColour).rgb();
    Ink counts{0, 0};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            counts.inked += image.pixel(x, y) != kPaper;
            counts.solid += image.pixel(x, y) == ink;
        }
    }
    return counts;
}

// The line as Qt draws it in the outline face, hinted as the caption asks.
QImage inOutlineFace(const FontDescription& song, qreal devicePixelRatio) {
    // The image gets as many device pixels as the ratio asks for, while drawing stays in the same
    // logical coordinates: at 2.0 it is 800 by 536 pixels.
    QImage image(kCanvasSize * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(kPaper);
    // The description must be one that yields a font, as the result is dereferenced unchecked.
    QFont outline = rt::gui::outlineFont(*song.toFont());
    // Hinting depends on the family actually found and on the pixel size. It has to match the
    // painter's choice, or the two pictures would differ at the glyph edges.
    outline.setHintingPreference(
        rt::gui::unscaledHinting(QFontInfo(outline).family(), outline.pixelSize()));
    QPainter painter(&image);
    painter.setFont(outline);
    painter.setPen(rt::gui::toQColor(kInitialColour));
    painter.setClipRect(kCaptionRect);
    painter.drawText(kCaptionRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, kSongLine);
    return image;
}

} // namespace

// 宋体 draws from bitmap strikes at their pixel sizes, upright, in solid colour; everywhere else
// from the outline face, antialiased.
void TestCaptionPainter::songFaceBySize_data() {
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("strikes");
    // The sizes that have strikes. The rows for 11 and 17 pixels below test just outside either
    // end of this range.
    for (int pixels : {12, 13, 14, 15, 16})
        QTest::addRow("%d px", pixels) << pixels << false << false << true;
    // Bold keeps to the strikes, while italic at the same size has to go to the outline face.
    QTest::newRow("12 px bold") << 12 << true << false << true;
    QTest::newRow("13 px bold") << 13 << true << false << true;
    QTest::newRow("12 px italic") << 12 << false << true << false;
    QTest::newRow("11 px") << 11 << false << false << false;
    QTest::newRow("17 px") << 17 << false << false << false;
    QTest::newRow("24 px") << 24 << false << false << false;
    QTest::newRow("32 px") << 32 << false << false << false;
}

// Checks the choice of face twice, by the family name that Qt resolves and by the pixels painted.
void TestCaptionPainter::songFaceBySize() {
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, strikes);
    const FontDescription song = songAt(pixels, bold, italic);
    const QImage image = painted(kSongLine, kCaptionRect, kInitialColour, song);
    const auto [solid, inked] = inkOf(image);
    // The ratio 1.0 stands for an unscaled picture, the same condition under which the image above
    // was painted.
    const QString family = QFontInfo(rt::gui::drawnFont(*song.toFont(), 1.0)).family();
    qInfo("%s: %d of %d ink pixels in the colour itself", qPrintable(family), solid, inked);
    if (strikes) {
        QCOMPARE(family, QStringLiteral("WenQuanYi Bitmap Song"));
        // Every stroke in the colour itself, nothing in between.
        QCOMPARE(solid, inked);
        // Also rules out an empty picture, where the counts would be equal at zero. At 12 pixels
        // more than 240 solid pixels are needed.
        QVERIFY2(solid > 20 * pixels, qPrintable(QString::number(solid)));
    } else {
        QCOMPARE(family, QStringLiteral("AR PL UMing CN"));
        QCOMPARE(image, inOutlineFace(song, 1.0));
        // Antialiased strokes this thin are mostly edge, so less than half of their ink is in the
        // pure colour.
        QVERIFY2(solid < inked / 2, qPrintable(QStringLiteral("%1 of %2").arg(solid).arg(inked)));
    }
}

// A scaled display gets the outline face at its own resolution; pictures keep the strikes.
void TestCaptionPainter::scaledDisplayDrawsTheOutlineFace() {
    const FontDescription song = songAt(12);
    // Twice the pixels at a ratio of 2.0, so the painter sees the same logical canvas as on a
    // display scaled to 200%.
    QImage doubled(kCanvasSize * 2, QImage::Format_RGB32);
    doubled.setDevicePixelRatio(2.0);
    doubled.fill(kPaper);
    {
        QPainter painter(&doubled);
        rt::gui::paintCaption(painter, kCaptionRect, Text::fromQString(kSongLine), kInitialColour,
                              song);
    }
    QCOMPARE(doubled, inOutlineFace(song, 2.0));
    // The counterpart at a ratio of 1: the same 12 pixel font must not match the outline face
    // there, or the first comparison would say nothing about scaling.
    QVERIFY(painted(kSongLine, kCaptionRect, kInitialColour, song) != inOutlineFace(song, 1.0));
}

// Bitmaps do not turn: a turned caption in 宋体 at a strike size is antialiased outlines.
void TestCaptionPainter::turnedSongDrawsTheOutlineFace() {
    // 12 pixels upright would use a strike, so only the angle can be what changes the face.
    FontDescription turned = songAt(12);
    turned.setMember(FontDescription::kAngle, 100); // ten degrees
    const QImage image = painted(kSongLine, kCaptionRect, kInitialColour, turned);
    const auto [solid, inked] = inkOf(image);
    QVERIFY(inked > 0);
    // The same measure of blended ink as in songFaceBySize(); turned strikes in solid colour would
    // fail it.
    QVERIFY2(solid < inked / 2, qPrintable(QStringLiteral("%1 of %2").arg(solid).arg(inked)));
}

QTEST_MAIN(TestCaptionPainter)
#include "test_caption_painter.moc"
