/*
 * Compares the program's GB18030 decoder and encoder with ICU's over the two-byte and four-byte
 * forms, then with fixed byte strings that need no converter. The two comparison tests generate
 * their own input and skip themselves when Qt offers no such converter. The fixed rows are checked
 * in both directions, and the malformed rows pin down where decoding resumes after a bad byte.
 */
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include "runtime/core/gb18030/gb18030.h"

// ICU (Debian's Qt) is the oracle; Qt's Windows builds have none, so there only the fixed cases
// run.
class TestGb18030 : public QObject {
    Q_OBJECT
private slots:
    void decodesEveryFormAsIcuDoes();
    void encodesEveryCodePointAsIcuDoes();
    void knownForms_data();
    void knownForms();
    void malformedBytes_data();
    void malformedBytes();
};

namespace {

bool haveIcu() {
    return QStringDecoder("GB18030").isValid();
}

// A new decoder for each form keeps a cut sequence from leaking into the next one. The conversion
// to QString is what runs the decoding, so the error flag is read after it.
QString icuDecode(const std::string& bytes, bool* error) {
    QStringDecoder decoder("GB18030");
    QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    *error = decoder.hasError();
    return text;
}

// Writes index as the four digits of a mixed-radix number, the last byte counting fastest: 10
// values, then 126, then 10, then the lead. Index 0 gives 81 30 81 30, and 39419 gives 84 31 A4
// 39, the form of U+FFFF.
std::string fourByte(std::uint32_t index) {
    return {static_cast<char>(0x81 + index / 12600), static_cast<char>(0x30 + index / 1260 % 10),
            static_cast<char>(0x81 + index / 10 % 126), static_cast<char>(0x30 + index % 10)};
}

} // namespace

void TestGb18030::decodesEveryFormAsIcuDoes() {
    if (!haveIcu())
        QSKIP("no ICU GB18030 converter to compare with");
    std::vector<std::string> forms;
    // 126 leads times 190 trails make 23940 two-byte forms; 0x7F is not a trail byte.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                forms.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    for (std::uint32_t index = 0; index < 39420; ++index)
        forms.push_back(fourByte(index));
    // The supplementary planes, sampled, with both ends.
    constexpr std::uint32_t supplementary = (0x90 - 0x81) * 12600;
    for (std::uint32_t k = 0; k < 0x100000; k += 251)
        forms.push_back(fourByte(supplementary + k));
    // The steps of 251 stop at offset 1048427, so the last offset, 1048575, is added by hand.
    forms.push_back(fourByte(supplementary + 0xFFFFF));
    int compared = 0;
    for (const std::string& form : forms) {
        bool error = false;
        const QString expected = icuDecode(form, &error);
        const QString ours = rt::gb18030::decode(form);
        // Where ICU reports an error, only a leading U+FFFD is required. How many replacement
        // characters follow is not compared, and the form is not counted.
        if (error) {
            QVERIFY2(ours.startsWith(QChar(0xFFFD)),
                     qPrintable(QByteArray::fromStdString(form).toHex()));
            continue;
        }
        QVERIFY2(ours == expected, qPrintable(QByteArray::fromStdString(form).toHex()));
        ++compared;
    }
    // Keeps the test from passing with most forms skipped as errors. 67539 forms are generated and
    // more than 62940 must have been compared.
    QVERIFY(compared > 23940 + 39000);
}

void TestGb18030::encodesEveryCodePointAsIcuDoes() {
    if (!haveIcu())
        QSKIP("no ICU GB18030 converter to compare with");
    // Takes each code point up to U+10000, then one in 97. Zero is left out, and the steps end at
    // U+10FFFA, so U+10FFFF is left to the fixed rows.
    for (char32_t point = 1; point <= 0x10FFFF; point += point < 0x10000 ? 1 : 97) {
        if (point >= 0xD800 && point <= 0xDFFF)
            continue;
        // Built from code units: QString::fromUcs4 would drop U+FEFF as a byte-order mark.
        const QChar units[] = {QChar(QChar::highSurrogate(point)),
                               QChar(QChar::lowSurrogate(point))};
        const QString text = QChar::requiresSurrogates(point)
                                 ? QString(units, 2)
                                 : QString(QChar(static_cast<char16_t>(point)));
        QStringEncoder encoder("GB18030");
        const QByteArray expected = encoder.encode(text);
        QVERIFY2(rt::gb18030::encode(text) == expected.toStdString(),
                 qPrintable(QString::number(point, 16)));
    }
}

void TestGb18030::knownForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("Tessivo 1.2") << QByteArray("Tessivo 1.2");
    QTest::newRow("GBK two-byte") << QString::fromUtf8("宋体") << QByteArray("\xCB\xCE\xCC\xE5");
    QTest::newRow("euro, two-byte") << QString::fromUtf8("\u20AC") << QByteArray("\xA2\xE3");
    QTest::newRow("first four-byte form")
        << QString::fromUtf8("\u0080") << QByteArray("\x81\x30\x81\x30");
    QTest::newRow("e acute, GBK pinyin") << QString::fromUtf8("\u00E9") << QByteArray("\xA8\xA6");
    QTest::newRow("U+0081") << QString::fromUtf8("\u0081") << QByteArray("\x81\x30\x81\x31");
    QTest::newRow("U+FEFF, no byte-order mark")
        << QString(QChar(0xFEFF)) << QByteArray("\x84\x31\x95\x33");
    QTest::newRow("U+FFFF") << QString::fromUtf8("\uFFFF") << QByteArray("\x84\x31\xA4\x39");
    QTest::newRow("U+10000") << QString::fromUcs4(U"\U00010000") << QByteArray("\x90\x30\x81\x30");
    // U+1F600 lies 62976 past U+10000, whose index is 189000. Index 251976 splits into the digits
    // 19, 9, 123 and 6, which gives 94 39 FC 36.
    QTest::newRow("emoji") << QString::fromUtf8("😀") << QByteArray("\x94\x39\xFC\x36");
    QTest::newRow("U+10FFFF") << QString::fromUcs4(U"\U0010FFFF") << QByteArray("\xE3\x32\x9A\x35");
}

void TestGb18030::knownForms() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Each row is checked both ways, so a form that decodes correctly but is not the one the
    // encoder picks fails here.
    QCOMPARE(QByteArray::fromStdString(rt::gb18030::encode(text)), bytes);
    QCOMPARE(rt::gb18030::decode(bytes.toStdString()), text);
}

void TestGb18030::malformedBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar(0xFFFD));
    QTest::newRow("lead at the end") << QByteArray("a\x81") << QString("a" + bad);
    // Only the bad lead is replaced. Decoding resumes at the next byte, so the 0x30 comes out as
    // "0" and the second 0x81 is a lead with nothing after it.
    QTest::newRow("cut four-byte form") << QByteArray("\x81\x30\x81") << QString(bad + "0" + bad);
    QTest::newRow("0x80 and 0xFF") << QByteArray("\x80x\xFF") << QString(bad + "x" + bad);
    QTest::newRow("lead then control") << QByteArray("\x81\x0A") << QString(bad + "\n");
    // One past the last valid form. 0xE3 is replaced, "2" stands for itself, 0x9A cannot pair with
    // 0x36 and is replaced, and "6" remains.
    QTest::newRow("past U+10FFFF")
        << QByteArray("\xE3\x32\x9A\x36") << QString(bad + "2" + bad + "6");
    QTest::newRow("between the planes")
        << QByteArray("\x85\x30\x81\x30") << QString(bad + "0" + bad + "0");
}

void TestGb18030::malformedBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(rt::gb18030::decode(bytes.toStdString()), text);
    // A lone surrogate cannot be encoded.
    QCOMPARE(rt::gb18030::encode(QString(QChar(0xD800)) + "a"), std::string("?a"));
}

QTEST_GUILESS_MAIN(TestGb18030)
#include "test_gb18030.moc"
