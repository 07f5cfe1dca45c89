// The floating-point state the entry sets up, whatever a library left behind before it.
#include <cfenv>
#include <cmath>

#include <QTest>

#include "runtime/core/platform/platform.h"

namespace {

constexpr int kEveryException = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// Traps a library may have switched on; reports whether the platform can do it at all.
bool enableTraps() {
#if defined(__GLIBC__)
    return feenableexcept(kEveryException) != -1;
#else
    return false;
#endif
}

int enabledTraps() {
#if defined(__GLIBC__)
    return fegetexcept();
#else
    return 0;
#endif
}

} // namespace

class TestFloatingPoint : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        std::fesetround(FE_TONEAREST);
        std::fenv_t env;
        std::feholdexcept(&env);
    }

    void roundingGoesBackToNearest_data();
    void roundingGoesBackToNearest();
    void trapsAreMasked();
};

void TestFloatingPoint::roundingGoesBackToNearest_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("upward") << FE_UPWARD;
    QTest::newRow("downward") << FE_DOWNWARD;
    QTest::newRow("toward zero") << FE_TOWARDZERO;
}

void TestFloatingPoint::roundingGoesBackToNearest() {
    QFETCH(int, mode);
    QCOMPARE(std::fesetround(mode), 0);
    rt::platform::resetFloatingPointState();
    QCOMPARE(std::fegetround(), FE_TONEAREST);
    // One third rounds down to nearest and would round up under FE_UPWARD.
    volatile double three = 3.0;
    QCOMPARE(1.0 / three * three, 1.0);
}

void TestFloatingPoint::trapsAreMasked() {
    const bool trapsSwitchedOn = enableTraps();
    rt::platform::resetFloatingPointState();
    QCOMPARE(enabledTraps(), 0);
    // With a trap left on, this division would end the process with SIGFPE.
    volatile double zero = 0.0;
    const double infinite = 1.0 / zero;
    QVERIFY(std::isinf(infinite));
    QVERIFY(std::fetestexcept(FE_DIVBYZERO));
    if (!trapsSwitchedOn)
        QSKIP("this C library cannot switch floating-point traps on; only the flags were checked");
}

QTEST_GUILESS_MAIN(TestFloatingPoint)
#include "test_floating_point.moc"
