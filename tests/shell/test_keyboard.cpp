// The main window at the keyboard: the Tab cycle, the first focus, Enter, Space and Esc.
#include <memory>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include "tests/support/test_support.h"

using testsupport::utf8;

// Drives the main window with synthetic key presses and checks where the focus lands, which
// buttons click and what text or check state changes. Each test works on a window that init() has
// just made and cleanup() drops, so no focus or typed text carries over. Most tests put the focus
// on a control through focus(), send a key to whatever then holds it, and compare the outcome with
// a data row or a value taken before the key.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void init() { window_ = testsupport::makeMainWindow(); }
    void cleanup() { window_.reset(); }

    void firstFocusOnActivation();
    void activationWithoutFocusGoesToTheFirstTabStop();
    void tabCycle_data();
    void tabCycle();
    void tabInMultiLineBoxMovesFocus();
    void enter_data();
    void enter();
    void spaceTogglesCheckBox();
    void selectionHiddenWithoutFocus();
    void escapeAndF1LeaveWindowOpen();

private:
    QWidget* control(const QString& name) const { return testsupport::control(*window_, name); }
    // Gives a control the focus as a click would.
    void focus(const QString& name) {
        QWidget* widget = control(name);
        QVERIFY2(widget, qPrintable(name));
        widget->setFocus(Qt::MouseFocusReason);
        // The focus may arrive only once events are processed, hence the retry. Callers send their
        // keys to QApplication::focusWidget(), so they must not run ahead of it.
        QTRY_VERIFY(widget->hasFocus());
    }
    std::unique_ptr<ui::MainWindow> window_;
};

void TestKeyboard::firstFocusOnActivation() {
    QTRY_VERIFY(window_->选择框3->hasFocus());
}

void TestKeyboard::activationWithoutFocusGoesToTheFirstTabStop() {
    // Shown and activated by the window system alone, not by the start-up that focuses it.
    window_.reset();
    // The window from init() is already gone here, so no other main window can hold the
    // activation.
    window_ = testsupport::makeMainWindow(false);
    QVERIFY(window_);
    rt::gui::Window& window = *window_->window;
    window.show();
    window.activateWindow();
    // A widget reports hasFocus() only while its window is active, so the activation is awaited
    // before the focus is.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(window_->选择框3->hasFocus());
}

void TestKeyboard::tabCycle_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("to");
    // clang-format off
    QTest::newRow("选择框3 Tab")           << utf8("选择框3")     << false << utf8("选择框2");
    QTest::newRow("选择框2 Tab")           << utf8("选择框2")     << false << utf8("选择框1");
    QTest::newRow("选择框1 Tab")           << utf8("选择框1")     << false << utf8("颜色选择器1");
    QTest::newRow("颜色选择器1 Tab")       << utf8("颜色选择器1") << false << utf8("选择框3");
    QTest::newRow("选择框3 Shift+Tab")     << utf8("选择框3")     << true  << utf8("颜色选择器1");
    QTest::newRow("颜色选择器1 Shift+Tab") << utf8("颜色选择器1") << true  << utf8("选择框1");
    QTest::newRow("选择框1 Shift+Tab")     << utf8("选择框1")     << true  << utf8("选择框2");
    // From here on the starting controls lie outside the cycle of four stops. Tab from them enters
    // at its first stop, 选择框3, and Shift+Tab at its last, 颜色选择器1.
    QTest::newRow("按钮1 Tab")             << utf8("按钮1")       << false << utf8("选择框3");
    QTest::newRow("按钮3 Shift+Tab")       << utf8("按钮3")       << true  << utf8("颜色选择器1");
    QTest::newRow("组合框2 Tab")           << utf8("组合框2")     << false << utf8("选择框3");
    QTest::newRow("组合框1 Shift+Tab")     << utf8("组合框1")     << true  << utf8("颜色选择器1");
    QTest::newRow("编辑框1 Shift+Tab")     << utf8("编辑框1")     << true  << utf8("颜色选择器1");
    // clang-format on
}

void TestKeyboard::tabCycle() {
    QFETCH(QString, from);
    QFETCH(bool, backwards);
    QFETCH(QString, to);
    focus(from);
    QWidget* focused = QApplication::focusWidget();
    // Qt reports Shift+Tab as Key_Backtab with Shift still held, so that pair is sent rather than
    // Key_Tab.
    if (backwards)
        QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::keyClick(focused, Qt::Key_Tab);
    // On failure the message names the widget that got the focus instead; focusWidget() is null
    // when none has it.
    QTRY_VERIFY2(control(to)->hasFocus(),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                        : QStringLiteral("nothing")));
}

void TestKeyboard::tabInMultiLineBoxMovesFocus() {
    focus(utf8("编辑框1"));
    // Taken before the key, so that a tab character typed into the box would show as a difference.
    const rt::Text before = window_->编辑框1->text();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(window_->选择框3->hasFocus());
    QCOMPARE(window_->编辑框1->text(), before);
}

void TestKeyboard::enter_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("clicked"); // empty: no button
    QTest::addColumn<bool>("lineBreak");
    // clang-format off
    QTest::newRow("选择框1 Return")     << utf8("选择框1")     << int(Qt::Key_Return) << utf8("按钮3") << false;
    QTest::newRow("选择框3 Enter")      << utf8("选择框3")     << int(Qt::Key_Enter)  << utf8("按钮3") << false;
    QTest::newRow("颜色选择器1 Return") << utf8("颜色选择器1") << int(Qt::Key_Return) << utf8("按钮3") << false;
    QTest::newRow("组合框1 Return")     << utf8("组合框1")     << int(Qt::Key_Return) << utf8("按钮3") << false;
    // A focused button is clicked itself, while the controls in the rows above pass the key on to
    // 按钮3. The multi-line box below keeps it as a line break.
    QTest::newRow("按钮1 Return")       << utf8("按钮1")       << int(Qt::Key_Return) << utf8("按钮1") << false;
    QTest::newRow("按钮2 Enter")        << utf8("按钮2")       << int(Qt::Key_Enter)  << utf8("按钮2") << false;
    QTest::newRow("编辑框1 Return")     << utf8("编辑框1")     << int(Qt::Key_Return) << QString()     << true;
    // clang-format on
}

void TestKeyboard::enter() {
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, clicked);
    QFETCH(bool, lineBreak);
    focus(focused);
    // QSignalSpy can be neither copied nor moved, so the vector holds pointers. The spies stand in
    // the order of the buttons, and the check below pairs them by index.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QList<rt::gui::PushButton*> buttons = {window_->按钮1, window_->按钮2, window_->按钮3};
    for (rt::gui::PushButton* button : buttons)
        spies.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    const QString before = window_->编辑框1->text().toQString();
    const bool checkedBefore = window_->选择框1->checked();

    // The open and save buttons' handlers may show a file dialog: it is cancelled.
    if (clicked == utf8("按钮1") || clicked == utf8("按钮2"))
        testsupport::cancelNextFileDialog();
    // The key is delivered inside this call, and a modal dialog opened by a handler would hold it
    // there. The cancelling answer therefore has to be arranged first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    testsupport::stopPendingAnswers();

    for (qsizetype index = 0; index < buttons.size(); ++index) {
        const bool expected = buttons[index]->objectName() == clicked;
        QCOMPARE(spies[static_cast<std::size_t>(index)]->count(), expected ? 1 : 0);
    }
    const QString after = window_->编辑框1->text().toQString();
    QCOMPARE(after.count(QLatin1String("\r\n")) - before.count(QLatin1String("\r\n")),
             lineBreak ? 1 : 0);
    // Enter must neither toggle a focused check box nor, as the next line checks, open the colour
    // picker's palette.
    QCOMPARE(window_->选择框1->checked(), checkedBefore);
    QVERIFY(!window_->颜色选择器1->palettePopup());
}

void TestKeyboard::spaceTogglesCheckBox() {
    focus(utf8("选择框1"));
    QSignalSpy clicks(window_->选择框1, &QAbstractButton::clicked);
    QSignalSpy resets(window_->按钮3, &QAbstractButton::clicked);
    QTest::keyClick(window_->选择框1, Qt::Key_Space);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(window_->选择框1->checked());
    // 按钮3 is the button Enter would click from this box; Space must not reach it.
    QCOMPARE(resets.count(), 0);
}

void TestKeyboard::selectionHiddenWithoutFocus() {
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const auto highlighted = [&] {
        // Grabbed anew on each call, so the same lambda measures the box with and without the
        // focus.
        const QImage shown = testsupport::grabExact(*window_->编辑框1);
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                count += shown.pixelColor(x, y) == highlight;
        return count;
    };
    focus(utf8("编辑框1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    // Glyphs cover part of the selection, so only a lower bound is asked for here; without the
    // focus the count must be exactly zero.
    QVERIFY(highlighted() > 100);
    focus(utf8("选择框3"));
    QCOMPARE(highlighted(), 0);
}

void TestKeyboard::escapeAndF1LeaveWindowOpen() {
    for (const char* name : {"选择框3", "编辑框1", "按钮1"}) {
        focus(utf8(name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QVERIFY(window_->window->isVisible());
        // topLevelWidgets() lists hidden windows too, so only the visible ones are counted. Any
        // help window or dialog opened by the keys would raise the count above 1.
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](const QWidget* shown) { return shown->isVisible(); }),
                 1);
    }
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
