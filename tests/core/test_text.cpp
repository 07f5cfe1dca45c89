/*
 * Checks the text type's conversions: text to number, number to int, number to text, and
 * characters to bytes and back. The number rows fix a lenient reading that takes the longest valid
 * prefix, gives 0 when there is none, and accepts full-width digits, signs and points in their GBK
 * bytes. The remaining tests cover saturation, characters beyond GBK and joining with a missing
 * value.
 */
#include <QTest>

#include "runtime/core/text.h"

using rt::Text;

class TestText : public QObject {
    Q_OBJECT
private slots:
    void toNumber_data();
    void toNumber();
    void truncation_data();
    void truncation();
    void roundTripKeepsCharactersOutsideGbk();
    void concatenationTreatsNoValueAsEmpty();
};

// Takes unsigned bytes so that values such as 0xA3 can be listed without a cast, which a list of
// plain char would need where char is signed.
static Text gbk(std::initializer_list<unsigned char> bytes) {
    return Text::fromGbk(std::string(bytes.begin(), bytes.end()));
}

void TestText::toNumber_data() {
    QTest::addColumn<Text>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("empty") << Text() << 0.0;
    QTest::newRow("integer") << Text::fromUtf8("268") << 268.0;
    QTest::newRow("leading blanks") << Text::fromUtf8(" \t 42") << 42.0;
    QTest::newRow("sign and point") << Text::fromUtf8("-12.5") << -12.5;
    QTest::newRow("plus sign") << Text::fromUtf8("+7") << 7.0;
    QTest::newRow("exponent") << Text::fromUtf8("1.5e3") << 1500.0;
    // An e counts only when digits follow it, with or without a sign. Otherwise reading ends
    // before it and the 12 stands.
    QTest::newRow("exponent without digits stops before e") << Text::fromUtf8("12e") << 12.0;
    QTest::newRow("exponent sign without digits") << Text::fromUtf8("12e+x") << 12.0;
    QTest::newRow("trailing garbage") << Text::fromUtf8("10px") << 10.0;
    QTest::newRow("point only") << Text::fromUtf8(".") << 0.0;
    QTest::newRow("leading point") << Text::fromUtf8(".5") << 0.5;
    QTest::newRow("trailing point") << Text::fromUtf8("5.") << 5.0;
    QTest::newRow("no number") << Text::fromUtf8("abc") << 0.0;
    QTest::newRow("sign alone") << Text::fromUtf8("-") << 0.0;
    // The C library's strtod would accept this word, and would read the next row as 16, so neither
    // row would pass with a plain call to it.
    QTest::newRow("inf is no number") << Text::fromUtf8("inf") << 0.0;
    QTest::newRow("hex is read as its leading zero") << Text::fromUtf8("0x10") << 0.0;
    QTest::newRow("chinese text") << Text::fromUtf8("宋体") << 0.0;
    // Full-width digits 0xA3B1 0xA3B2 ("１２") and a full-width blank 0xA1A1 before them.
    QTest::newRow("full-width digits") << gbk({0xA1, 0xA1, 0xA3, 0xB1, 0xA3, 0xB2}) << 12.0;
    // Full-width and ASCII characters are mixed on purpose: A3AD is the minus, 33 the digit 3,
    // A3AE the point and 35 the digit 5.
    QTest::newRow("full-width minus and point")
        << gbk({0xA3, 0xAD, 0x33, 0xA3, 0xAE, 0x35}) << -3.5;
    // 0xB0A3 is a character whose trail byte 0xA3 must not start a full-width form.
    QTest::newRow("trail byte is not a lead") << gbk({0xB0, 0xA3, 0xB1}) << 0.0;
    QTest::newRow("overflow") << Text::fromUtf8("1e999") << qInf();
    QTest::newRow("underflow") << Text::fromUtf8("1e-999") << 0.0;
}

void TestText::toNumber() {
    QFETCH(Text, text);
    QFETCH(double, expected);
    // QCOMPARE on doubles allows a tiny relative difference, which shrinks to nothing at zero, so
    // the rows expecting 0.0 accept only zero.
    QCOMPARE(rt::toNumber(text), expected);
}

void TestText::truncation_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("positive") << 2.9 << 2;
    QTest::newRow("negative toward zero") << -2.9 << -2;
    // Converting an out-of-range double or a NaN to int is undefined in C++, so these rows fix the
    // results: the nearest int limit, and 0 for NaN.
    QTest::newRow("huge saturates") << 1e300 << std::numeric_limits<int>::max();
    QTest::newRow("negative huge saturates") << -1e300 << std::numeric_limits<int>::min();
    QTest::newRow("nan") << qQNaN() << 0;
}

void TestText::truncation() {
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(rt::truncateToInt(value), expected);
}

void TestText::roundTripKeepsCharactersOutsideGbk() {
    const QString original = QString::fromUtf8("图片😀\u20AC\u00E9");
    const Text text = Text::fromQString(original);
    QCOMPARE(text.toQString(), original);
    // A "?" is what an encoder would leave in place of a character it cannot hold; the original
    // has none.
    QVERIFY(text.bytes().find('?') == std::string::npos);
    // GBK characters keep their two-byte GBK form.
    QCOMPARE(Text::fromUtf8("宋体").bytes(), std::string("\xCB\xCE\xCC\xE5"));
}

void TestText::concatenationTreatsNoValueAsEmpty() {
    rt::OptionalText none;
    const Text joined = rt::concat(Text::fromUtf8("a"), rt::read(none), Text::fromUtf8("b"));
    QCOMPARE(joined, Text::fromUtf8("ab"));
    QCOMPARE(rt::fromInteger(-42), Text::fromUtf8("-42"));
    // Zero must give a digit, not an empty text.
    QCOMPARE(rt::fromInteger(0), Text::fromUtf8("0"));
}

QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
