// Memory of its own for large pictures, and the helpers that put fresh pages in place ahead of a
// writer.
#include <cstdint>
#include <cstring>
#include <memory>

#include <QTest>

#include "runtime/core/platform/platform.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A byte that differs from page to page and from row to row, so that a lost or zeroed page shows.
unsigned char patternAt(std::size_t offset) {
    return static_cast<unsigned char>((offset * 2654435761u) >> 13);
}

void writePattern(unsigned char* bytes, std::size_t count) {
    for (std::size_t offset = 0; offset < count; ++offset)
        bytes[offset] = patternAt(offset);
}

// The first offset whose byte is not the pattern's, or count.
std::size_t firstDifference(const unsigned char* bytes, std::size_t count) {
    for (std::size_t offset = 0; offset < count; ++offset)
        if (bytes[offset] != patternAt(offset))
            return offset;
    return count;
}

} // namespace

class TestMemory : public QObject {
    Q_OBJECT
private slots:
    void largeBlockIsAlignedAndWritable_data();
    void largeBlockIsAlignedAndWritable();
    void largeBlockRefusals();
    void largeBlockFreedWhileItsPagesAreStillBeingPrepared();
    void warmUpChangesNoByte_data();
    void warmUpChangesNoByte();
};

void TestMemory::largeBlockIsAlignedAndWritable_data() {
    QTest::addColumn<qulonglong>("bytes");
    QTest::newRow("one byte") << qulonglong{1};
    QTest::newRow("a page less one") << qulonglong{4095};
    QTest::newRow("4 MiB and a byte") << qulonglong{4 * kMiB + 1};
    QTest::newRow("96 MiB") << qulonglong{96 * kMiB};
}

void TestMemory::largeBlockIsAlignedAndWritable() {
    QFETCH(qulonglong, bytes);
    auto* block = static_cast<unsigned char*>(rt::platform::allocateLargeBlock(bytes));
    QVERIFY(block != nullptr);
    QCOMPARE(reinterpret_cast<std::uintptr_t>(block) % rt::platform::largeBlockAlignment(),
             std::uintptr_t{0});
    writePattern(block, bytes);
    QCOMPARE(firstDifference(block, bytes), std::size_t(bytes));
    rt::platform::freeLargeBlock(block);
}

void TestMemory::largeBlockRefusals() {
    QVERIFY(rt::platform::allocateLargeBlock(0) == nullptr);
    QVERIFY(rt::platform::allocateLargeBlock(SIZE_MAX / 2 + 1) == nullptr);
    QVERIFY(rt::platform::allocateLargeBlock(SIZE_MAX) == nullptr);
    rt::platform::freeLargeBlock(nullptr);
}

// A decode that fails at once frees its picture while the pages are still being put in place.
void TestMemory::largeBlockFreedWhileItsPagesAreStillBeingPrepared() {
    for (int round = 0; round < 20; ++round) {
        auto* block = static_cast<unsigned char*>(rt::platform::allocateLargeBlock(256 * kMiB));
        QVERIFY(block != nullptr);
        block[0] = 1;
        rt::platform::freeLargeBlock(block);
    }
}

void TestMemory::warmUpChangesNoByte_data() {
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<qulonglong>("bytes");
    QTest::newRow("64 MiB from a page") << qulonglong{0} << qulonglong{64 * kMiB};
    QTest::newRow("odd start and length") << qulonglong{4097 + 13} << qulonglong{40 * kMiB - 7};
    QTest::newRow("a few bytes") << qulonglong{5} << qulonglong{11};
    QTest::newRow("nothing") << qulonglong{0} << qulonglong{0};
}

// The writer starts at the front while the helpers work on the shares behind it; whatever the
// helpers do to the pages, every byte written stays.
void TestMemory::warmUpChangesNoByte() {
    QFETCH(qulonglong, offset);
    QFETCH(qulonglong, bytes);
    const std::size_t total = offset + bytes + 4096;
    // Fresh memory, none of it touched: new of this size is a mapping of its own.
    const std::unique_ptr<unsigned char[]> memory(new unsigned char[total]);
    unsigned char* range = memory.get() + offset;
    {
        const rt::platform::PageWarmUp warmUp(range, bytes);
        writePattern(range, bytes);
    }
    QCOMPARE(firstDifference(range, bytes), std::size_t(bytes));
    // Memory written before is mostly in place: a warm-up over it changes nothing either.
    { const rt::platform::PageWarmUp again(range, bytes); }
    QCOMPARE(firstDifference(range, bytes), std::size_t(bytes));
}

QTEST_GUILESS_MAIN(TestMemory)
#include "test_memory.moc"
