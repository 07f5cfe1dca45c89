/*
 * Replays writes to the numbered members of a font description and checks both the stored values
 * and the fonts built from them. Data rows hold lists of writes; the test bodies feed them through
 * withMember, which starts from no description, or through setMember on the default one, and then
 * compare the getters or the QFont from toFont. The face tests go further and lay text out to see
 * which installed family supplies the glyphs. The substitutions installed in initTestCase must be
 * in place before those fonts are resolved. Expected pixel sizes follow points * dpi / 72,
 * rounded.
 */
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include "runtime/gui/font_description.h"
#include "runtime/gui/fonts.h"

using rt::Text;
using rt::gui::FontDescription;

namespace {

// One member write as a handler makes it: a number for kAngle to kSize, a text for kFaceName.
struct MemberWrite {
    FontDescription::Member member = FontDescription::kAngle;
    std::int32_t number = 0;
    // Optional rather than an empty string, because writing an empty face is itself a case: a
    // present text picks the text overload of withMember, an absent one the number overload.
    std::optional<QString> text;
};
using MemberWrites = QList<MemberWrite>;

MemberWrite number(FontDescription::Member member, std::int32_t value) {
    return {member, value, std::nullopt};
}
// An index outside the seven, as a program may write it.
MemberWrite unknownMember(int index, std::int32_t value) {
    return number(static_cast<FontDescription::Member>(index), value);
}
MemberWrite face(const QString& value) {
    return {FontDescription::kFaceName, 0, value};
}

// Equals 9 points at 96 dpi: 9 * 96 / 72 = 12.
constexpr int kDefaultEmHeight = 12;
constexpr int kDefaultWeight = 400;
constexpr double kTestDpi = 96.0; // the offscreen screen's

const QString kSongFace = QString::fromUtf8("宋体");

// Faces of the program's face list; the Chinese sample is the caption's own opening.
const QString kChineseSample = QString::fromUtf8("这里写入图片要加的内容，可以拉住本控键");

// Lists the family of each glyph run without removing repeats. A list of one entry therefore means
// that the whole text was drawn in a single run from one font, which is what faceDrawsRealGlyphs
// relies on.
QStringList familiesDrawing(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    // Glyph runs come from laid-out lines, so a line has to be created between beginLayout and
    // endLayout; without one the list would stay empty.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return families;
}

// A glyph index of 0 is the font's missing-glyph box.
bool drawsOnlyRealGlyphs(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // No runs means nothing was drawn. Without this check the loops below would be skipped and the
    // text would pass.
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun& run : runs) {
        for (quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                return false;
        }
    }
    return true;
}

// Goes straight to selectFace, without a FontDescription, so the face rows test the choice of face
// alone. The size is set in pixels and so does not depend on the screen's resolution.
QFont fontOfFace(const QString& faceName) {
    QFont font;
    font.setPixelSize(kDefaultEmHeight);
    rt::gui::selectFace(font, faceName);
    return font;
}

} // namespace

// Lets addColumn and QFETCH carry the list as a column type. The macro specializes a global
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(MemberWrites)

class TestFontDescription : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void defaultDescriptionIsTheDefaultInterfaceFont();
    void memberWrites_data();
    void memberWrites();
    void sizeBecomesRoundedEmHeight_data();
    void sizeBecomesRoundedEmHeight();
    void fontHasTheDescribedAttributes_data();
    void fontHasTheDescribedAttributes();
    void tooLargeFontCannotBeMade();
    void faceDrawsRealGlyphs_data();
    void faceDrawsRealGlyphs();
    void impactDrawsHeavyLetters();
};

// Qt Test calls this once, before the first test function and its data rows.
void TestFontDescription::initTestCase() {
    rt::gui::installFontSubstitutions();
}

void TestFontDescription::defaultDescriptionIsTheDefaultInterfaceFont() {
    const FontDescription description = FontDescription::ofDefaultInterfaceFont();
    QCOMPARE(description.faceName(), Text::fromUtf8("宋体"));
    QCOMPARE(description.emHeight(), kDefaultEmHeight);
    QCOMPARE(description.weight(), kDefaultWeight);
    QCOMPARE(description.angle(), 0);
    QVERIFY(!description.italic() && !description.underline() && !description.strikeOut());
    // Compared with the live interface font instead of a literal, so the two may change together
    // but not drift apart.
    QCOMPARE(description.styleStrategy(), rt::gui::defaultInterfaceFont().styleStrategy());
}

// Each row gives writes applied in order to no description at all, then the state expected after
// the last one. The values must follow the order of the columns. Heights assume a 96 dpi screen,
// since withMember is given no resolution: 20 points are 26.67 pixels, stored as 27.
void TestFontDescription::memberWrites_data() {
    QTest::addColumn<MemberWrites>("writes");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<int>("emHeight");
    QTest::addColumn<QString>("faceName");

    const QString hei = QString::fromUtf8("黑体");
    const int w = kDefaultWeight;
    const int h = kDefaultEmHeight;
    // clang-format off
    QTest::newRow("size first keeps the default face")
        << MemberWrites{number(FontDescription::kSize, 20)} << w << false << false << 27 << kSongFace;
    QTest::newRow("face first keeps the default height")
        << MemberWrites{face(hei)} << w << false << false << h << hei;
    // 32 points give 42.67, so 43, and the later face write must leave that height alone.
    QTest::newRow("size then face keeps both")
        << MemberWrites{number(FontDescription::kSize, 32), face("Arial")} << w << false << false << 43 << "Arial";
    QTest::newRow("bold on is 700") << MemberWrites{number(FontDescription::kBold, 1)} << 700 << false << false << h << kSongFace;
    // The first write raises the weight to 700, so the expected 0 must come from the second one.
    QTest::newRow("bold off is 0, not the default 400")
        << MemberWrites{number(FontDescription::kBold, 1), number(FontDescription::kBold, 0)} << 0 << false << false << h << kSongFace;
    QTest::newRow("bold off first is 0") << MemberWrites{number(FontDescription::kBold, 0)} << 0 << false << false << h << kSongFace;
    QTest::newRow("italic") << MemberWrites{number(FontDescription::kItalic, 1)} << w << true << false << h << kSongFace;
    QTest::newRow("underline") << MemberWrites{number(FontDescription::kUnderline, 1)} << w << false << true << h << kSongFace;
    QTest::newRow("flags are independent")
        << MemberWrites{number(FontDescription::kItalic, 1), number(FontDescription::kUnderline, 1), number(FontDescription::kItalic, 0)} << w << false << true << h << kSongFace;
    // The 40 points written first would leave 53, so the 0 shows that the second write was stored.
    // The stored value stays 0; the default height is put in when the font is made, as the size 0
    // row of fontHasTheDescribedAttributes checks.
    QTest::newRow("size 0 is the default height")
        << MemberWrites{number(FontDescription::kSize, 40), number(FontDescription::kSize, 0)} << w << false << false << 0 << kSongFace;
    QTest::newRow("negative size is stored as 0")
        << MemberWrites{number(FontDescription::kSize, 40), number(FontDescription::kSize, -12)} << w << false << false << 0 << kSongFace;
    // Another face is written first, so the expected 宋体 shows that an empty name brings back the
    // default face instead of leaving the previous one. The 32-byte row is built the same way.
    QTest::newRow("empty face") << MemberWrites{face(hei), face("")} << w << false << false << h << kSongFace;
    // ASCII letters take one byte each, and 31 bytes is the longest name that is kept.
    QTest::newRow("31-byte face is kept")
        << MemberWrites{face(QString(31, u'x'))} << w << false << false << h << QString(31, u'x');
    QTest::newRow("32-byte face")
        << MemberWrites{face(hei), face(QString(32, u'x'))} << w << false << false << h << kSongFace;
    // The limit counts GBK bytes, not characters: 15 * 2 + 1 = 31 fits, while the 16 * 2 = 32 of
    // the next row does not and gives the default face.
    QTest::newRow("15 Chinese characters and a letter are 31 GBK bytes")
        << MemberWrites{face(QString(15, QChar(0x6C49)) + "x")} << w << false << false << h
        << QString(15, QChar(0x6C49)) + "x";
    QTest::newRow("16 Chinese characters are 32 GBK bytes")
        << MemberWrites{face(QString(16, QChar(0x6C49)))} << w << false << false << h << kSongFace;
    QTest::newRow("unknown face is kept as given")
        << MemberWrites{face("NoSuchFace")} << w << false << false << h << "NoSuchFace";
    // The number overload ignores the face index, yet it must still return a description: the test
    // body requires a value even when the single write changed nothing.
    QTest::newRow("numbers do not write the face")
        << MemberWrites{number(FontDescription::kFaceName, 3)} << w << false << false << h << kSongFace;
    QTest::newRow("indices past the face are ignored")
        << MemberWrites{unknownMember(7, 1), unknownMember(-1, 1)} << w << false << false << h << kSongFace;
    // clang-format on
}

void TestFontDescription::memberWrites() {
    QFETCH(MemberWrites, writes);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(int, emHeight);
    QFETCH(QString, faceName);

    // Starts empty, so the first write has to create the description with defaults for the other
    // members; each result is then the input of the next write.
    std::optional<FontDescription> description;
    for (const MemberWrite& write : writes) {
        description = write.text ? rt::gui::withMember(description, write.member,
                                                       Text::fromQString(*write.text))
                                 : rt::gui::withMember(description, write.member, write.number);
    }
    // QVERIFY leaves the function on failure, which keeps the dereferences below from touching an
    // empty optional. A row with no writes would fail here.
    QVERIFY(description.has_value());
    QCOMPARE(description->weight(), weight);
    QCOMPARE(description->italic(), italic);
    QCOMPARE(description->underline(), underline);
    QCOMPARE(description->emHeight(), emHeight);
    QCOMPARE(description->faceName().toQString(), faceName);
    // No row writes the angle or the strike-out flag, so both must still hold their defaults.
    QCOMPARE(description->angle(), 0);
    QCOMPARE(description->strikeOut(), false);
}

void TestFontDescription::sizeBecomesRoundedEmHeight_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("emHeight");
    QTest::newRow("9 pt at 96 dpi is exact") << 9 << 96.0 << 12;
    QTest::newRow("10 pt rounds down") << 10 << 96.0 << 13;
    QTest::newRow("11 pt rounds up") << 11 << 96.0 << 15;
    // 1 * 108 / 72 = 1.5, the exact half, goes up to 2.
    QTest::newRow("a half rounds up") << 1 << 108.0 << 2;
    QTest::newRow("other resolution") << 60 << 120.0 << 100;
    // At 96 dpi the result would be 4/3 of the largest 32-bit value, which does not fit; the
    // height is expected to stop at that largest value.
    QTest::newRow("largest size does not overflow")
        << std::numeric_limits<std::int32_t>::max() << 96.0
        << std::numeric_limits<std::int32_t>::max();
}

void TestFontDescription::sizeBecomesRoundedEmHeight() {
    QFETCH(int, points);
    QFETCH(double, dpi);
    QFETCH(int, emHeight);
    FontDescription description = FontDescription::ofDefaultInterfaceFont();
    // The resolution is passed in, so these rows do not depend on the screen the test runs on.
    description.setMember(FontDescription::kSize, points, dpi);
    QCOMPARE(description.emHeight(), emHeight);
}

void TestFontDescription::fontHasTheDescribedAttributes_data() {
    QTest::addColumn<MemberWrites>("writes");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::newRow("default") << MemberWrites{} << kDefaultEmHeight << 400 << false << false;
    QTest::newRow("size 0 draws at the default height")
        << MemberWrites{number(FontDescription::kSize, 0)} << kDefaultEmHeight << 400 << false
        << false;
    // 26 * 96 / 72 = 34.67, so 35 pixels.
    QTest::newRow("size 26") << MemberWrites{number(FontDescription::kSize, 26)} << 35 << 400
                             << false << false;
    QTest::newRow("bold") << MemberWrites{number(FontDescription::kBold, 1)} << kDefaultEmHeight
                          << 700 << false << false;
    // The description stores 0 here, but the QFont must get 400, the normal weight.
    QTest::newRow("weight 0 draws as normal") << MemberWrites{number(FontDescription::kBold, 0)}
                                              << kDefaultEmHeight << 400 << false << false;
    QTest::newRow("italic and underline")
        << MemberWrites{number(FontDescription::kItalic, 1), number(FontDescription::kUnderline, 1)}
        << kDefaultEmHeight << 400 << true << true;
}

// Passes just the number of each write to setMember, so rows for this test must not contain face
// writes: their text would be dropped.
void TestFontDescription::fontHasTheDescribedAttributes() {
    QFETCH(MemberWrites, writes);
    QFETCH(int, pixelSize);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    FontDescription description = FontDescription::ofDefaultInterfaceFont();
    for (const MemberWrite& write : writes)
        description.setMember(write.member, write.number, kTestDpi);
    const std::optional<QFont> font = description.toFont();
    QVERIFY(font.has_value());
    QCOMPARE(font->pixelSize(), pixelSize);
    QCOMPARE(font->weight(), weight);
    QCOMPARE(font->italic(), italic);
    QCOMPARE(font->underline(), underline);
    // QFontInfo describes the font that was really matched, not the one asked for, so this catches
    // a match that cannot be drawn at the requested size.
    QCOMPARE(QFontInfo(*font).pixelSize(), pixelSize);
}

void TestFontDescription::tooLargeFontCannotBeMade() {
    FontDescription description = FontDescription::ofDefaultInterfaceFont();
    // About 1,333,333 pixels: the height still fits its integer, so the refusal has to come from
    // toFont, which returns no font.
    description.setMember(FontDescription::kSize, 1'000'000, kTestDpi);
    QVERIFY(!description.toFont().has_value());
}

// Latin and Chinese families are separate columns because a face such as Arial draws its letters
// from one family and takes Chinese characters from another. The unknown face is expected to
// resolve like 宋体.
void TestFontDescription::faceDrawsRealGlyphs_data() {
    QTest::addColumn<QString>("faceName");
    QTest::addColumn<QString>("latinFamily");
    QTest::addColumn<QString>("chineseFamily");
    const QString uming = "AR PL UMing CN";
    const QString ukai = "AR PL UKai CN";
    const QString zenHei = "WenQuanYi Zen Hei";
    QTest::newRow("宋体") << kSongFace << uming << uming;
    QTest::newRow("新宋体") << QString::fromUtf8("新宋体") << uming << uming;
    QTest::newRow("楷体_GB2312") << QString::fromUtf8("楷体_GB2312") << ukai << ukai;
    QTest::newRow("黑体") << QString::fromUtf8("黑体") << zenHei << zenHei;
    QTest::newRow("Arial") << "Arial"
                           << "Liberation Sans" << uming;
    QTest::newRow("Courier New") << "Courier New"
                                 << "Liberation Mono" << uming;
    QTest::newRow("Georgia") << "Georgia"
                             << "DejaVu Serif" << uming;
    QTest::newRow("Tahoma") << "Tahoma"
                            << "DejaVu Sans" << uming;
    QTest::newRow("Times New Roman") << "Times New Roman"
                                     << "Liberation Serif" << uming;
    QTest::newRow("Verdana") << "Verdana"
                             << "DejaVu Sans" << uming;
    QTest::newRow("impact") << "impact"
                            << "DejaVu Sans" << zenHei;
    QTest::newRow("face of no installed font") << "NoSuchFace" << uming << uming;
}

void TestFontDescription::faceDrawsRealGlyphs() {
    QFETCH(QString, faceName);
    QFETCH(QString, latinFamily);
    QFETCH(QString, chineseFamily);
    const QFont font = fontOfFace(faceName);
    QVERIFY(drawsOnlyRealGlyphs(font, kChineseSample));
    QVERIFY(drawsOnlyRealGlyphs(font, "Tessivo msn: 0123 & Abc"));
    const QStringList latin = familiesDrawing(font, "Tessivo");
    // Also guards first() below: QCOMPARE returns on a mismatch, so an empty list is never read.
    QCOMPARE(latin.size(), 1);
    QCOMPARE(latin.first().toLower(), latinFamily.toLower());
    const QStringList chinese = familiesDrawing(font, kChineseSample);
    QCOMPARE(chinese.size(), 1);
    QCOMPARE(chinese.first().toLower(), chineseFamily.toLower());
}

void TestFontDescription::impactDrawsHeavyLetters() {
    for (const QString& name : {QString("impact"), QString("Impact")}) {
        FontDescription description = FontDescription::ofDefaultInterfaceFont();
        description.setMember(FontDescription::kFaceName, Text::fromQString(name));
        // Bold is switched off, and weight 0 draws as normal, so the heavy weight checked below
        // must come from the face itself and not from the description.
        description.setMember(FontDescription::kBold, 0);
        const std::optional<QFont> font = description.toFont();
        QVERIFY(font.has_value());
        const QRawFont raw = QRawFont::fromFont(*font);
        // D050000L is a dingbats font; matching it would give symbols in place of letters.
        QVERIFY2(raw.familyName().compare("D050000L", Qt::CaseInsensitive) != 0,
                 qPrintable(raw.familyName()));
        QVERIFY(raw.supportsCharacter(u'A'));
        QVERIFY2(raw.weight() >= QFont::Bold, qPrintable(QString::number(raw.weight())));
        QVERIFY(drawsOnlyRealGlyphs(*font, "IMPACT"));
    }
}

QTEST_MAIN(TestFontDescription)
#include "test_font_description.moc"
