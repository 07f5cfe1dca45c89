#pragma once
// For a test that needs the process as it starts (nothing an earlier test left behind) or leaves
// it in a state no later test may meet: the test runs alone in a fresh run of the test program,
// so that the order of the tests does not matter.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

namespace testsupport {

inline constexpr char kOwnProcessVariable[] = "TESSIVO_TEST_IN_OWN_PROCESS";
// Below the test's own time limit, so that a child that hangs is reported by the parent.
inline constexpr int kOwnProcessTimeoutMs = 240000;

inline bool inOwnProcess() {
    return qEnvironmentVariableIsSet(kOwnProcessVariable);
}

struct OwnProcessRun {
    bool passed = false;
    bool skipped = false;
    QString output;
};

// The current test function, run alone in a fresh run of this program.
inline OwnProcessRun runInOwnProcess() {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOwnProcessVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(QTest::currentTestFunction())});
    OwnProcessRun run;
    if (!child.waitForFinished(kOwnProcessTimeoutMs)) {
        child.kill();
        child.waitForFinished();
        run.output = QStringLiteral("the test's own process did not end: ") +
                     QString::fromLocal8Bit(child.readAll());
        return run;
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    run.skipped = run.output.contains(QLatin1String("\nSKIP   : "));
    return run;
}

} // namespace testsupport

// The first statement of such a test: in its own process the test goes on; elsewhere it runs
// there, and its result is this test's.
#define TESSIVO_TEST_IN_OWN_PROCESS()                                                              \
    do {                                                                                           \
        if (!testsupport::inOwnProcess()) {                                                        \
            const testsupport::OwnProcessRun run = testsupport::runInOwnProcess();                 \
            QVERIFY2(run.passed, qPrintable(run.output));                                          \
            if (run.skipped)                                                                       \
                QSKIP("skipped in its own process");                                               \
            return;                                                                                \
        }                                                                                          \
    } while (false)
