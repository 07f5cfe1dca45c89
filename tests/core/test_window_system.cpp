// The window system chosen before Qt starts on Linux: X wherever a session offers it, Qt's own
// choice without one, the user's QT_QPA_PLATFORM always.
#include <QTest>

#include "runtime/core/platform/platform.h"

namespace {

// Sets a variable, or unsets it for a null value.
void setVariable(const char* name, const char* value) {
    // A null value and an empty string are kept apart: null removes the variable, while "" leaves
    // it set with nothing in it. The rows about an empty DISPLAY and an empty choice rest on this.
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

} // namespace

// Each row sets the three variables, runs the choice once and looks at what QT_QPA_PLATFORM holds
// afterwards.
class TestWindowSystem : public QObject {
    Q_OBJECT
private slots:
    void chosenBeforeQtStarts_data();
    void chosenBeforeQtStarts();
};

void TestWindowSystem::chosenBeforeQtStarts_data() {
    QTest::addColumn<QByteArray>("userChoice"); // null: not set
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("chosen"); // null: left to Qt

    // A default-constructed QByteArray is null, but QByteArray("") is empty and not null, so
    // isNull() can tell "not set" from "set to nothing".
    const QByteArray none;
    QTest::newRow("Wayland session with XWayland")
        << none << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("xcb");
    QTest::newRow("X session") << none << QByteArray(":1") << none << QByteArray("xcb");
    QTest::newRow("Wayland without X") << none << none << QByteArray("wayland-0") << none;
    QTest::newRow("an empty DISPLAY is none")
        << none << QByteArray("") << QByteArray("wayland-0") << none;
    QTest::newRow("the user's wayland beside XWayland")
        << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0")
        << QByteArray("wayland");
    QTest::newRow("the user's offscreen")
        << QByteArray("offscreen") << QByteArray(":0") << none << QByteArray("offscreen");
    QTest::newRow("an empty choice is none")
        << QByteArray("") << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("xcb");
}

void TestWindowSystem::chosenBeforeQtStarts() {
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, chosen);
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    // constData() of a null array still points to an empty string, so null has to be passed on
    // explicitly or the variable would be set instead of removed.
    setVariable("QT_QPA_PLATFORM", userChoice.isNull() ? nullptr : userChoice.constData());
    setVariable("DISPLAY", display.isNull() ? nullptr : display.constData());
    setVariable("WAYLAND_DISPLAY", waylandDisplay.isNull() ? nullptr : waylandDisplay.constData());

    rt::platform::chooseWindowSystem();

    // The outcome is read, and the variable put back, ahead of the checks, because a failing check
    // returns from the function at once.
    const bool set = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray seen = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", saved);
    if (chosen.isNull())
        QVERIFY2(!set, seen.constData());
    else
        QCOMPARE(seen, chosen);
}

// No application object is made, so no platform plugin has been loaded when the rows change these
// variables.
QTEST_APPLESS_MAIN(TestWindowSystem)
#include "test_window_system.moc"
