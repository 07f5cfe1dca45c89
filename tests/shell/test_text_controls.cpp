// The edit box and the drop-down list on their own: their texts, changes, choices and sizes.
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "runtime/gui/fonts.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/visual_style.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::utf8;

} // namespace

class TestTextControls : public QObject {
    Q_OBJECT

private slots:
    // The theme is set once for the whole run. dropDownListSizes switches it off later and depends
    // on makeMainWindow to bring OliveGreen back.
    void initTestCase() { rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::OliveGreen); }

    void editBoxTextsAndChanges();
    void dropDownListSelection();
    void dropDownListSizes_data();
    void dropDownListSizes();
};

void TestTextControls::editBoxTextsAndChanges() {
    rt::gui::EditBox box(nullptr, rt::gui::EditBox::Lines::Multi,
                         rt::gui::EditBox::Border::ThinLine);
    box.resize(288, 70);
    // Three lines with an empty one in the middle. The text must come back with its \r\n pairs,
    // though the editor inside keeps lines as blocks without them.
    const rt::Text lines = rt::Text::fromUtf8("第一行\r\n\r\n第三行");
    box.setText(lines);
    QCOMPARE(box.text(), lines);
    auto* editor = qobject_cast<QPlainTextEdit*>(box.editor());
    QVERIFY(editor);
    // The key presses below depend on this: with the cursor at 0 and nothing selected, the typed
    // letter lands in front of the first character and replaces nothing.
    QCOMPARE(editor->textCursor().position(), 0);
    QVERIFY(!editor->textCursor().hasSelection());

    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    box.setFocus();
    QStringList seen;
    // Connected after setText, so only typing is recorded. Reading the text inside the handler
    // proves that it is already up to date when the signal arrives.
    connect(&box, &rt::gui::EditBox::contentChanged, this, [&] { seen << box.text().toQString(); });
    QTest::keyClick(editor, Qt::Key_A);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Delete);
    // Shift+Enter makes Qt's line separator; the program sees a line break like any other.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    // Four keys must give exactly four entries: "a" goes in front, Return splits the line after
    // it, Delete takes 第 from the start of the new line, and Shift+Enter puts one more break
    // before 一. A doubled or missing signal changes the list.
    QCOMPARE(seen,
             (QStringList{utf8("a第一行\r\n\r\n第三行"), utf8("a\r\n第一行\r\n\r\n第三行"),
                          utf8("a\r\n一行\r\n\r\n第三行"), utf8("a\r\n\r\n一行\r\n\r\n第三行")}));

    rt::gui::EditBox size(nullptr, rt::gui::EditBox::Lines::Single,
                          rt::gui::EditBox::Border::Sunken);
    size.setEnabled(false);
    size.show();
    size.setFocus();
    QVERIFY(!size.hasFocus());
}

void TestTextControls::dropDownListSelection() {
    rt::gui::Window window(463, 491);
    auto* list = new rt::gui::DropDownList(&window);
    list->setGeometry(10, 10, 119, 20);
    list->setEntries(
        {rt::Text::fromUtf8("宋体"), rt::Text::fromUtf8("黑体"), rt::Text::fromUtf8("Arial")});
    list->select(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QStringList seen;
    // Connected after select(0), so that first choice cannot appear in the list of seen entries.
    connect(list, &rt::gui::DropDownList::entrySelected, this,
            [&] { seen << list->currentText().toQString(); });
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex third = view->model()->index(2, 0);
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
    QTRY_COMPARE(seen, QStringList{QStringLiteral("Arial")});
    list->setFocus();
    // Up moves from index 2 to index 1, so a choice made by keyboard must be reported just like
    // one made by mouse.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(seen, (QStringList{QStringLiteral("Arial"), utf8("黑体")}));
}

void TestTextControls::dropDownListSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstEntry");
    QTest::newRow("组合框1") << utf8("组合框1") << utf8("宋体");
    QTest::newRow("组合框2") << utf8("组合框2") << QStringLiteral("8");
}

void TestTextControls::dropDownListSizes() {
    QFETCH(QString, name);
    QFETCH(QString, firstEntry);
    // Built without the themed look and restyled by the created handler, as at start-up.
    rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::Off);
    auto window = testsupport::makeMainWindow();
    // Off was set just before, so OliveGreen here can only come from building the main window.
    QCOMPARE(rt::gui::visualStyle(), rt::gui::VisualStyleScheme::OliveGreen);
    auto* list = window->window->findChild<rt::gui::DropDownList*>(name);
    QVERIFY(list);
    // The reference for the row height: an ordinary combo box with the same first entry. The
    // tested list's rows must be one pixel taller, so a plain row of 15 would mean 16.
    QComboBox plain;
    plain.addItem(firstEntry);
    // Rows are as tall as the outline face's, also where bitmap strikes draw them.
    plain.setFont(rt::gui::outlineFont(list->font()));
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->sizeHintForRow(0), plain.view()->sizeHintForRow(0) + 1);
    // Neither list fits: box and list fill the whole height, and the list scrolls.
    QWidget* popup = view->window();
    QCOMPARE(popup->height() + list->height(), rt::gui::DropDownList::kDropDownHeight);
    // A maximum above 0 means that the rows need more height than the viewport has.
    QVERIFY(view->verticalScrollBar()->maximum() > 0);
    list->hidePopup();
}

QTEST_MAIN(TestTextControls)
#include "test_text_controls.moc"
