// The visual style read back from pixels: edit and combo frames in the scheme's colour, disabled
// ones in the darkened button face, the inner line in the window colour, later dialogs included.
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include "runtime/gui/visual_style.h"
#include "tests/support/test_support.h"

namespace {

// The point is in the widget's own coordinates, with (0, 0) at its top left corner.
QColor pixelAt(QWidget& widget, QPoint point) {
    return testsupport::grabExact(widget).pixelColor(point);
}

// A point on the left edge and one just inside it, halfway down.
QPoint outerEdge(const QWidget& widget) {
    // Halfway down stays clear of the corners. The division drops the remainder, so a height of 25
    // gives row 12.
    return {0, widget.height() / 2};
}
QPoint innerEdge(const QWidget& widget) {
    return {1, widget.height() / 2};
}

} // namespace

class TestVisualStyle : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so no test sees a window that another one
    // has changed.
    void init() { window_ = testsupport::makeMainWindow(); }
    void cleanup() {
        // The window goes first, so the reset below has no old controls to restyle. The scheme is
        // shared by the whole process, and a test that leaves Off or Silver behind would otherwise
        // pass it on.
        window_.reset();
        rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::OliveGreen);
    }

    void programStartsWithSchemeTwo();
    void frameColours_data();
    void frameColours();
    void disabledEditFrame();
    void offRemovesTheFrameColour();
    void laterDialogsAreRestyled();
    void selfDrawnControlsKeepTheirLook();

private:
    std::unique_ptr<ui::MainWindow> window_;
};

void TestVisualStyle::programStartsWithSchemeTwo() {
    // No test has chosen a scheme at this point: init has only built the main window, so the value
    // comes from there.
    QCOMPARE(rt::gui::visualStyle(), rt::gui::VisualStyleScheme::OliveGreen);
    QCOMPARE(pixelAt(*window_->编辑框1, outerEdge(*window_->编辑框1)), QColor(164, 185, 127));
}

void TestVisualStyle::frameColours_data() {
    using rt::gui::VisualStyleScheme;
    QTest::addColumn<VisualStyleScheme>("scheme");
    QTest::addColumn<QColor>("frame");
    QTest::newRow("scheme 1") << VisualStyleScheme::Blue << QColor(123, 158, 189);
    QTest::newRow("scheme 2") << VisualStyleScheme::OliveGreen << QColor(164, 185, 127);
    QTest::newRow("scheme 3") << VisualStyleScheme::Silver << QColor(198, 197, 215);
}

void TestVisualStyle::frameColours() {
    QFETCH(rt::gui::VisualStyleScheme, scheme);
    QFETCH(QColor, frame);
    // The window already exists, so this also checks that a change of scheme reaches controls
    // built under another one.
    rt::gui::setVisualStyle(scheme);
    // The element type is spelled out because edit and combo boxes have different pointer types,
    // from which a plain braced list could not deduce one.
    for (QWidget* box :
         std::initializer_list<QWidget*>{window_->编辑框1, window_->组合框1, window_->组合框2}) {
        QCOMPARE(pixelAt(*box, outerEdge(*box)), frame);
        QCOMPARE(pixelAt(*box, innerEdge(*box)), QColor(Qt::white));
    }
}

void TestVisualStyle::disabledEditFrame() {
    const QColor face = rt::gui::buttonFaceColour();
    // Each channel drops by 32, so a face value of 236 would give 204.
    const QColor darkened(face.red() - 32, face.green() - 32, face.blue() - 32);
    for (rt::gui::EditBox* box : {window_->编辑框4, window_->编辑框5}) {
        // An enabled box would have the scheme's frame and a white inner line, so the colours
        // below mean something only if this holds.
        QVERIFY(!box->isEnabled());
        QCOMPARE(pixelAt(*box, outerEdge(*box)), darkened);
        QCOMPARE(pixelAt(*box, innerEdge(*box)), face);
    }
}

void TestVisualStyle::offRemovesTheFrameColour() {
    rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::Off);
    QCOMPARE(rt::gui::visualStyle(), rt::gui::VisualStyleScheme::Off);
    // Only the absence of the OliveGreen frame is checked; no particular colour is expected for
    // Off.
    QVERIFY(pixelAt(*window_->编辑框1, outerEdge(*window_->编辑框1)) != QColor(164, 185, 127));
    QVERIFY(pixelAt(*window_->组合框1, outerEdge(*window_->组合框1)) != QColor(164, 185, 127));
}

void TestVisualStyle::laterDialogsAreRestyled() {
    QFileDialog dialog;
    // A native dialog has no Qt child widgets, and the search for the name field below would find
    // nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(600, 400);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(pixelAt(*name, outerEdge(*name)), QColor(164, 185, 127));
}

void TestVisualStyle::selfDrawnControlsKeepTheirLook() {
    // Taken under the scheme that init left in force, before the switch to Off; each picture is
    // later matched to its widget by index.
    QList<QImage> themed;
    QList<QWidget*> selfDrawn = {window_->标签3, window_->分隔条1, window_->颜色选择器1,
                                 window_->画板1};
    for (QWidget* widget : selfDrawn)
        themed << testsupport::grabExact(*widget);
    const QImage themedButton = testsupport::grabExact(*window_->按钮1);
    rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::Off);
    for (qsizetype index = 0; index < selfDrawn.size(); ++index)
        QCOMPARE(testsupport::grabExact(*selfDrawn[index]), themed[index]);
    // The button is the counter-check: it has to change. Without it, equal pictures above could
    // also mean that the switch had no effect at all.
    QVERIFY(testsupport::grabExact(*window_->按钮1) != themedButton);
}

QTEST_MAIN(TestVisualStyle)
#include "test_visual_style.moc"
