// The colour picker on its own: its palette and its dialog for other colours.
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>

#include "runtime/gui/fonts.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/visual_style.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::utf8;

// A swatch of the open palette, by its colour value.
QAbstractButton* swatch(rt::gui::ColourPicker& picker, rt::gui::ColourValue colour) {
    // The lookup goes through the popup's object names, so it gives null while the palette is
    // closed and also when no swatch has that colour.
    QWidget* popup = picker.palettePopup();
    if (!popup)
        return nullptr;
    // The name ends in six hexadecimal digits, padded with zeros on the left: 0x00FF00 gives
    // swatch-00ff00.
    return popup->findChild<QAbstractButton*>(
        QStringLiteral("swatch-%1").arg(colour, 6, 16, QLatin1Char('0')));
}

// A window of its own, shown, with a colour picker of the layout's size holding dark red.
struct PickerWindow {
    PickerWindow() {
        picker->setGeometry(10, 10, 41, 21);
        // Red sits in the lowest byte of a colour value, so 0x000080 is red 128, green 0, blue 0.
        picker->setColour(0x000080);
        window.show();
    }
    // Must stay declared before the picker, whose initialiser takes its address. As the Qt parent
    // it also deletes the picker.
    rt::gui::Window window{200, 200};
    rt::gui::ColourPicker* picker = new rt::gui::ColourPicker(&window);
};

} // namespace

class TestColourPicker : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test function.
    void initTestCase() { rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::OliveGreen); }

    void paletteChoices();
    void paletteEscapeChoosesNothing();
    void otherColourDialog();
};

void TestColourPicker::paletteChoices() {
    PickerWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    rt::gui::ColourPicker* picker = shown.picker;
    std::vector<rt::gui::ColourValue> seen;
    // The slot reads the colour back from the picker, so the test also demands that the new colour
    // is in place before the signal goes out.
    connect(picker, &rt::gui::ColourPicker::colourChosen, this,
            [&] { seen.push_back(picker->colour()); });

    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup() && picker->palettePopup()->isVisible());
    QWidget* popup = picker->palettePopup();
    // No entry offers transparency: every entry is a preset swatch or "其它颜色...".
    const QList<QAbstractButton*> entries = popup->findChildren<QAbstractButton*>();
    // One more than the presets, for the button that opens the colour dialog.
    QCOMPARE(entries.size(), qsizetype(rt::gui::ColourPicker::presetColours().size()) + 1);
    for (const QAbstractButton* entry : entries)
        QVERIFY2(!entry->text().contains(utf8("透明")), qPrintable(entry->text()));
    QAbstractButton* green = swatch(*picker, 0x00FF00);
    QVERIFY(green);
    QTest::mouseClick(green, Qt::LeftButton);
    // A choice closes the palette and palettePopup() gives null again, so swatches have to be
    // looked up anew after the next opening.
    QTRY_VERIFY(!picker->palettePopup());
    QCOMPARE(seen, std::vector<rt::gui::ColourValue>{0x00FF00});

    // The colour already current, confirmed with the keyboard, is a choice too.
    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup());
    QAbstractButton* same = swatch(*picker, 0x00FF00);
    // The opened palette puts the focus on the swatch of the current colour, which is what lets
    // Return confirm it.
    QTRY_VERIFY(same->hasFocus());
    QTest::keyClick(same, Qt::Key_Return);
    QTRY_VERIFY(!picker->palettePopup());
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
    QCOMPARE(seen, (std::vector<rt::gui::ColourValue>{0x00FF00, 0x00FF00}));
    // Presets use just the low three bytes; anything in the top byte would not be a plain colour.
    for (rt::gui::ColourValue preset : rt::gui::ColourPicker::presetColours())
        QCOMPARE(preset & 0xFF000000u, 0u);
}

void TestColourPicker::paletteEscapeChoosesNothing() {
    PickerWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    rt::gui::ColourPicker* picker = shown.picker;
    QSignalSpy chosen(picker, &rt::gui::ColourPicker::colourChosen);
    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup());
    // The key goes to whichever widget holds the focus, as a real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!picker->palettePopup());
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(picker->colour(), rt::gui::ColourValue{0x000080});
}

void TestColourPicker::otherColourDialog() {
    PickerWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    rt::gui::ColourPicker* picker = shown.picker;
    QSignalSpy chosen(picker, &rt::gui::ColourPicker::colourChosen);
    QColor startedAt;
    // Starts as true so that the check below cannot pass unless the handler has run.
    bool native = true;
    // Registered before the click that leads to the dialog. It writes to locals by reference, so
    // the test waits for the answer before it reads them.
    auto answered = testsupport::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        if (!dialog)
            return false;
        startedAt = dialog->currentColor();
        native = !dialog->testOption(QColorDialog::DontUseNativeDialog);
        dialog->setCurrentColor(QColor(10, 20, 30));
        // Queued, so that the dialog closes after this handler has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup());
    auto* other =
        picker->palettePopup()->findChild<QAbstractButton*>(QStringLiteral("otherColour"));
    QVERIFY(other);
    QCOMPARE(other->text(), utf8("其它颜色..."));
    QTest::mouseClick(other, Qt::LeftButton);
    QTRY_VERIFY(*answered);
    QTRY_COMPARE(chosen.count(), 1);
    // The dialog opens on the picker's own colour: 0x000080 has 0x80 in the red byte, which is
    // 128.
    QCOMPARE(startedAt, QColor(128, 0, 0));
    QVERIFY(!native);
    // The bytes run blue, green, red from the top: 30 is 0x1E, 20 is 0x14 and 10 is 0x0A.
    QCOMPARE(picker->colour(), rt::gui::ColourValue{0x1E140A});
}

QTEST_MAIN(TestColourPicker)
#include "test_colour_picker.moc"
