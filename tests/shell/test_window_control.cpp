// The window control on its own: its size, its place, its closing and its icon.
#include <QBuffer>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "runtime/gui/fonts.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/visual_style.h"
#include "tests/support/test_support.h"

namespace {

// Checks the window control directly, without the program's main window: how requested sizes are
// clamped, where centring puts the window, in what order closing reports its steps, and which
// bytes become an icon. Each test builds its own windows, so none depends on what another left
// behind. The two table-driven tests take their rows from the matching _data function and skip a
// row when the screen does not suit its numbers. The exact positions in the centring table hold
// for a primary screen of this size at the origin.
constexpr QSize kOffscreenScreen(800, 800);

} // namespace

class TestWindowControl : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so every window below is created
    // under the same scheme.
    void initTestCase() { rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::OliveGreen); }

    void windowOuterSizeIsClamped_data();
    void windowOuterSizeIsClamped();
    void centringTruncatesTowardZero_data();
    void centringTruncatesTowardZero();
    void centringRestoresAMinimisedWindow();
    void closingOrder();
    void iconFromIcoBytes();

private:
    // Returns null when the window is not exposed in time. Callers check the pointer themselves,
    // because QVERIFY returns without a value and cannot stand in a function that returns one.
    std::unique_ptr<rt::gui::Window> shownWindow(QSize outer) {
        auto window = std::make_unique<rt::gui::Window>(outer.width(), outer.height());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }
};

void TestWindowControl::windowOuterSizeIsClamped_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("outer");
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("ordinary") << 840 << 840;
    // The upper bound itself must pass unchanged; the next row goes beyond it and comes back to
    // the same number.
    QTest::newRow("largest") << 32627 << 32627;
    QTest::newRow("too large") << 40000 << 32627;
}

void TestWindowControl::windowOuterSizeIsClamped() {
    QFETCH(int, requested);
    QFETCH(int, outer);
    // A window is also held to the screen, which would hide the clamp under test. Where the
    // largest outer size is below 840, for example, the "ordinary" row is skipped while
    // "negative", which expects 0, still runs.
    if (rt::gui::Window::largestOuterSize().width() < outer ||
        rt::gui::Window::largestOuterSize().height() < outer)
        QSKIP("needs a screen as large as the window (test_window_control_huge_screen)");
    rt::gui::Window window(463, 491);
    const QPoint topLeft = window.frameGeometry().topLeft();
    window.setOuterWidth(requested);
    window.setOuterHeight(requested);
    QCOMPARE(window.outerWidth(), outer);
    QCOMPARE(window.outerHeight(), outer);
    // Resizing must leave the upper left corner where it was; only centring moves the window.
    QCOMPARE(window.frameGeometry().topLeft(), topLeft);
    // The canvas has no parent here and must clamp to the same range: -5 gives 0 and 40000 gives
    // 32627.
    rt::gui::Canvas canvas(nullptr);
    canvas.setOuterWidth(requested);
    canvas.setOuterHeight(requested);
    QCOMPARE(canvas.size(), QSize(outer, outer));
}

// The window never gets larger than the screen, so centring keeps its title bar on the screen;
// the place itself truncates toward zero.
void TestWindowControl::centringTruncatesTowardZero_data() {
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QSize>("limited");
    QTest::addColumn<QPoint>("limitedTopLeft");
    QTest::newRow("layout size") << QSize(463, 491) << QPoint(168, 154) << QSize(463, 491)
                                 << QPoint(168, 154);
    // Half of what the screen leaves over: (800 - 840) / 2 = -20 and (800 - 825) / 2 = -12.5, cut
    // to -12. Rounding down would give -13. Limited to 800 x 800, nothing is left over and the
    // place is 0, 0.
    QTest::newRow("800 x 600 photo")
        << QSize(840, 825) << QPoint(-20, -12) << QSize(800, 800) << QPoint(0, 0);
    QTest::newRow("odd excess") << QSize(803, 801) << QPoint(-1, 0) << QSize(800, 800)
                                << QPoint(0, 0);
    QTest::newRow("only wider") << QSize(1205, 475) << QPoint(-202, 162) << QSize(800, 475)
                                << QPoint(0, 162);
    QTest::newRow("only higher, odd")
        << QSize(463, 5001) << QPoint(168, -2100) << QSize(463, 800) << QPoint(168, 0);
}

void TestWindowControl::centringTruncatesTowardZero() {
    QFETCH(QSize, outer);
    QFETCH(QPoint, topLeft);
    QFETCH(QSize, limited);
    QFETCH(QPoint, limitedTopLeft);
    if (QGuiApplication::primaryScreen()->geometry() != QRect(QPoint(0, 0), kOffscreenScreen))
        QSKIP("needs the offscreen platform's 800 x 800 screen");
    // The calculation takes the size as given, so it may yield negative places; the real window
    // below is limited first.
    QCOMPARE(rt::gui::Window::centredPosition(outer), topLeft);
    auto window = shownWindow(QSize(463, 491));
    QVERIFY(window);
    // Puts the window away from the centre, so that the position checked later can only come from
    // centring.
    window->move(10, 20);
    window->setOuterWidth(outer.width());
    window->setOuterHeight(outer.height());
    QCOMPARE(window->isLimited(), limited != outer);
    QCOMPARE(QSize(window->outerWidth(), window->outerHeight()), limited);
    window->setPositionProperty(rt::gui::WindowPosition::Centred);
    QTRY_COMPARE(window->frameGeometry().topLeft(), limitedTopLeft);
    QCOMPARE(window->frameGeometry().size(), limited);
    // Back within the screen, the window takes the size asked for and is no longer limited.
    window->setOuterWidth(463);
    window->setOuterHeight(491);
    QVERIFY(!window->isLimited());
    QCOMPARE(window->frameGeometry().size(), QSize(463, 491));
}

void TestWindowControl::centringRestoresAMinimisedWindow() {
    auto window = shownWindow(QSize(463, 491));
    QVERIFY(window);
    window->move(3, 4);
    window->setPositionProperty(rt::gui::WindowPosition::Minimised);
    QTRY_VERIFY(window->windowState() & Qt::WindowMinimized);
    window->setPositionProperty(rt::gui::WindowPosition::Centred);
    QTRY_VERIFY(!(window->windowState() & Qt::WindowMinimized));
    QCOMPARE(window->frameGeometry().topLeft(), rt::gui::Window::centredPosition(QSize(463, 491)));

    // Centring a window that was never shown leaves it where it was put.
    rt::gui::Window hidden(463, 491);
    hidden.move(3, 4);
    hidden.setPositionProperty(rt::gui::WindowPosition::Centred);
    QCOMPARE(hidden.pos(), QPoint(3, 4));
}

void TestWindowControl::closingOrder() {
    auto window = shownWindow(QSize(463, 491));
    QVERIFY(window);
    // The window owns the control as its parent; the QPointer turns null when the control is
    // deleted, which lets both handlers tell whether it still exists.
    QPointer<QWidget> control = new rt::gui::PushButton(window.get());
    QStringList steps;
    connect(window.get(), &rt::gui::Window::willBeDestroyed, this, [&] {
        steps << QStringLiteral("will be destroyed");
        // A failing QVERIFY leaves only this handler; the failure is recorded and closing carries
        // on.
        QVERIFY(control);
        QVERIFY(!window->isVisible());
    });
    connect(window.get(), &rt::gui::Window::controlsDestroyed, this, [&] {
        steps << QStringLiteral("controls destroyed");
        QVERIFY(!control);
    });
    QVERIFY(window->close());
    // Compared straight after close() with no event loop between, so both signals must have been
    // sent before it returned.
    QCOMPARE(steps, (QStringList{QStringLiteral("will be destroyed"),
                                 QStringLiteral("controls destroyed")}));
}

void TestWindowControl::iconFromIcoBytes() {
    rt::gui::Window window(100, 100);
    // The length is given because the bytes begin with a zero, where a plain C string would end.
    const QByteArray notAnIcon("\0\0\1\0\1\0 truncated", 16);
    window.setIconFromIco(std::span(reinterpret_cast<const unsigned char*>(notAnIcon.data()),
                                    static_cast<std::size_t>(notAnIcon.size())));
    QVERIFY(window.windowIcon().isNull());

    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "ICO"));
    window.setIconFromIco(std::span(reinterpret_cast<const unsigned char*>(ico.constData()),
                                    static_cast<std::size_t>(ico.size())));
    QCOMPARE(window.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});

    // An empty span removes the icon; the valid one set just before makes the null result
    // meaningful.
    window.setIconFromIco({});
    QVERIFY(window.windowIcon().isNull());
}

QTEST_MAIN(TestWindowControl)
#include "test_window_control.moc"
