// The byte reader's failures stick, so a run of fields is checked once.
#include <QTest>

#include "runtime/core/bytes.h"

namespace {
constexpr std::uint8_t kData[] = {0x01, 0x02, 0x03, 0x04, 0x05};
}

class TestBytes : public QObject {
    Q_OBJECT
private slots:
    void fieldsReadInOrder();
    void readAfterAFailureYieldsNothing_data();
    void readAfterAFailureYieldsNothing();
};

void TestBytes::fieldsReadInOrder() {
    rt::ByteReader in(kData);
    const auto a = in.u8();
    const auto b = in.u16le();
    const auto c = in.u16be();
    QVERIFY(in.ok());
    QCOMPARE(*a, std::uint8_t{0x01});
    QCOMPARE(*b, std::uint16_t{0x0302});
    QCOMPARE(*c, std::uint16_t{0x0405});
    QVERIFY(in.atEnd());
}

void TestBytes::readAfterAFailureYieldsNothing_data() {
    QTest::addColumn<int>("failure"); // how the reader first fails
    QTest::newRow("a word past the end") << 0;
    QTest::newRow("a skip past the end") << 1;
    QTest::newRow("a seek past the end") << 2;
    QTest::newRow("a take past the end") << 3;
}

void TestBytes::readAfterAFailureYieldsNothing() {
    QFETCH(int, failure);
    rt::ByteReader in(kData);
    QVERIFY(in.u16le());
    switch (failure) {
    case 0:
        QVERIFY(!in.u32le());
        break;
    case 1:
        QVERIFY(!in.skip(4));
        break;
    case 2:
        QVERIFY(!in.seek(6));
        break;
    default:
        QVERIFY(!in.take(4));
        break;
    }
    QVERIFY(!in.ok());
    // Bytes remain that a fresh reader could read; this one gives none of them.
    QVERIFY(!in.u8());
    QVERIFY(!in.u16le());
    QVERIFY(!in.take(1));
    QVERIFY(!in.skip(0));
    QVERIFY(!in.seek(0));
    QVERIFY(!in.ok());
    QVERIFY(in.atEnd());
}

QTEST_GUILESS_MAIN(TestBytes)
#include "test_bytes.moc"
