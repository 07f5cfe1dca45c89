// The main window as a screen reader and an input method meet it: a role and a spoken name for
// every control of the layout, values and label links that follow the controls, a focus mark in
// the grabbed pixels wherever the focus is, and a committed input-method string on the caption.
#include <QAccessible>
#include <QInputMethodEvent>
#include <QTest>

#include "runtime/gui/accessibility.h"
#include "tests/support/test_support.h"
#include "ui/layout.h"

// Compares what Qt's accessibility interfaces answer about the main window with expectations drawn
// mostly from the layout's own rows. Roles come from roleOf, spoken names from spokenNames first
// and layoutTextOf second, and label pairs from ui::accessibleSettings. The interface of a control
// is fetched through accessibleOf. The focus test works on pictures instead: it grabs a control
// without and with the focus and lets markBetween judge the difference. The role type is declared
// as a metatype because the test tables carry it as a column.
Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

using testsupport::utf8;

QAccessible::Role roleOf(ui::Kind kind) {
    switch (kind) {
    case ui::Kind::Label:
    case ui::Kind::TransparentLabel:
        return QAccessible::StaticText;
    case ui::Kind::SplitterBar:
        return QAccessible::Separator;
    case ui::Kind::EditBox:
    case ui::Kind::MultiLineEditBox:
        return QAccessible::EditableText;
    case ui::Kind::PushButton:
    case ui::Kind::ColourPicker:
        return QAccessible::Button;
    case ui::Kind::CheckBox:
        return QAccessible::CheckBox;
    case ui::Kind::DropDownList:
        return QAccessible::ComboBox;
    case ui::Kind::Canvas:
        return QAccessible::Canvas;
    // The dialogs leave the switch and get NoRole. There is no default label, so a compiler that
    // checks switches over enums can point out a new kind that has no role here.
    case ui::Kind::SaveDialog:
    case ui::Kind::OpenDialog:
        break;
    }
    return QAccessible::NoRole;
}

// What a reader says for each control that takes no text from the layout's label and caption
// texts; those speak their text, lines as "\n".
const std::map<QString, QString>& spokenNames() {
    static const std::map<QString, QString> names = {
        {utf8("分隔条1"), utf8("分隔线")},        {utf8("标签1"), utf8("图片宽度:")},
        {utf8("编辑框4"), utf8("图片宽度")},      {utf8("按钮3"), utf8("还原加字标签位置")},
        {utf8("标签5"), utf8("颜色:")},           {utf8("颜色选择器1"), utf8("颜色")},
        {utf8("选择框1"), utf8("加粗")},          {utf8("选择框2"), utf8("倾斜")},
        {utf8("选择框3"), utf8("下划线")},        {utf8("标签3"), utf8("字体:")},
        {utf8("组合框1"), utf8("字体")},          {utf8("标签4"), utf8("大小:")},
        {utf8("组合框2"), utf8("大小")},          {utf8("按钮2"), utf8("保存修改后的图片到...")},
        {utf8("按钮1"), utf8("打开本地图片...")}, {utf8("画板1"), utf8("图片")},
        {utf8("标签2"), utf8("图片高度:")},       {utf8("编辑框5"), utf8("图片高度")},
        {utf8("编辑框1"), utf8("要加的字")},
    };
    return names;
}

// Searches the plain labels, then the transparent ones, and turns each "\r\n" into "\n" because a
// spoken name is expected with single line feeds.
QString layoutTextOf(const QString& name) {
    for (const ui::LabelSettings& label : ui::labelSettings())
        if (utf8(label.name) == name)
            return utf8(label.text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const ui::TransparentLabelSettings& label : ui::transparentLabelSettings())
        if (utf8(label.name) == name)
            return utf8(label.text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // An unknown name gives an empty string, which everyControlHasRoleAndName reports as a
    // failure.
    return {};
}

// The interface belongs to the widget that rt::gui::accessibleWidget names, which need not be the
// control passed in. Qt keeps ownership of the interface, so callers must not delete it.
QAccessibleInterface* accessibleOf(QWidget* control) {
    return QAccessible::queryAccessibleInterface(rt::gui::accessibleWidget(control));
}

// The pixels where after differs from before; each must be the mark's colour.
struct Mark {
    int count = 0;
    int strayCount = 0; // changed pixels of another colour
    QRect bounds;
    bool dottedTopEdge = false;
};

// Reads both pictures over the size of after, so before must be at least as large. A first pass
// collects the changed pixels and their bounding rectangle; a second looks only at the top row of
// that rectangle.
Mark markBetween(const QImage& before, const QImage& after, QColor markColour) {
    Mark mark;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++mark.count;
                // The rectangle starts out null, and uniting a null rectangle with a pixel gives
                // just that pixel, so the first change needs no special case.
                mark.bounds |= QRect(x, y, 1, 1);
                if (after.pixelColor(x, y) != markColour)
                    ++mark.strayCount;
            }
    // Without a change the bounds are still null and there is no top row to examine.
    if (mark.count == 0)
        return mark;
    // A dotted line: along its top edge every other pixel, never two side by side.
    int dots = 0;
    bool adjacent = false;
    const int top = mark.bounds.top();
    for (int x = mark.bounds.left(); x <= mark.bounds.right(); ++x) {
        const bool dot = before.pixel(x, top) != after.pixel(x, top);
        // The first column has no predecessor to compare. Without this guard, bounds that start at
        // x = 0 would make the code read pixel -1.
        const bool previous =
            x > mark.bounds.left() && before.pixel(x - 1, top) != after.pixel(x - 1, top);
        dots += dot ? 1 : 0;
        adjacent = adjacent || (dot && previous);
    }
    // The -1 allows an odd width that begins and ends on a gap: width 9 with dots at 1, 3, 5 and 7
    // gives 4 * 2 = 8, which meets 9 - 1. Sparser dots fail, and so does a solid line, through
    // adjacent.
    mark.dottedTopEdge = !adjacent && dots * 2 >= mark.bounds.width() - 1;
    return mark;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so a changed
    // caption or colour does not reach the next one. The _data functions run outside this pair and
    // must not use window_.
    void init() { window_ = testsupport::makeMainWindow(); }
    void cleanup() { window_.reset(); }

    void everyControlHasRoleAndName_data();
    void everyControlHasRoleAndName();
    void windowIsAFrameNamedByItsTitle();
    void valuesOfTheToolControls();
    void labelsNameTheControlsBesideThem_data();
    void labelsNameTheControlsBesideThem();
    void namesFollowTheControls();
    void focusMarkShows_data();
    void focusMarkShows();
    void inputMethodCommitReachesTheCaption();

private:
    // The pointer is good only as long as the window it came from; after window_ is replaced, the
    // control must be looked up again.
    QWidget* control(const QString& name) const { return testsupport::control(*window_, name); }
    std::unique_ptr<ui::MainWindow> window_;
};

void TestAccessibility::everyControlHasRoleAndName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("spoken");
    for (const ui::ControlRow& row : ui::controlRows()) {
        if (!row.shown)
            continue; // the common dialogs have no window in the main window
        const QString name = utf8(row.name);
        // Comparing with end() of a second call is valid because spokenNames returns the same
        // static map each time.
        const auto given = spokenNames().find(name);
        const QString spoken = given != spokenNames().end() ? given->second : layoutTextOf(name);
        // The row tag is read up to a terminating null, so the names in the layout must end with
        // one.
        QTest::newRow(row.name.data()) << name << roleOf(row.kind) << spoken;
    }
}

void TestAccessibility::everyControlHasRoleAndName() {
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, spoken);
    // An empty expectation would match a control that has no name at all, so the gap in the table
    // must fail before the comparison.
    QVERIFY2(!spoken.isEmpty(), "the table gives this control no spoken name");
    QWidget* widget = control(name);
    QVERIFY(widget);
    QAccessibleInterface* accessible = accessibleOf(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), spoken);
}

void TestAccessibility::windowIsAFrameNamedByItsTitle() {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window_->window.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Window);
    QCOMPARE(accessible->text(QAccessible::Name), utf8("Tessivo工具V1.2 - dovrik"));
    // Every control is reachable from it, as a reader walks the tree.
    QAccessibleInterface* canvas = accessibleOf(window_->画板1);
    // indexOfChild gives -1 for anything but a direct child. The canvas must therefore hang
    // directly under the window, and the caption label under the canvas.
    QVERIFY(accessible->indexOfChild(canvas) >= 0);
    QCOMPARE(canvas->childCount(), 1);
    QCOMPARE(canvas->child(0)->object(), window_->透明标签1);
}

// The expected values are those of a freshly made window, so a changed default in the layout has
// to be changed here too.
void TestAccessibility::valuesOfTheToolControls() {
    QCOMPARE(accessibleOf(window_->组合框1)->text(QAccessible::Value), utf8("宋体"));
    QCOMPARE(accessibleOf(window_->组合框2)->text(QAccessible::Value), utf8("10"));
    QCOMPARE(accessibleOf(window_->编辑框4)->text(QAccessible::Value), utf8("214"));
    QCOMPARE(accessibleOf(window_->编辑框5)->text(QAccessible::Value), utf8("280"));
    QAccessibleInterface* picker = accessibleOf(window_->颜色选择器1);
    QCOMPARE(picker->text(QAccessible::Value), utf8("红 128，绿 0，蓝 0"));
    QCOMPARE(picker->text(QAccessible::Description), utf8("红 128，绿 0，蓝 0"));
    QVERIFY(picker->state().hasPopup);
    // The opened list of a box is its child, with the entries in it.
    QAccessibleInterface* list = accessibleOf(window_->组合框1);
    QCOMPARE(list->childCount(), 1);
    QAccessibleInterface* entries = list->child(0);
    QVERIFY(entries);
    // The way up must match the way down, or a reader that entered the list could not get back to
    // its box.
    QCOMPARE(entries->parent()->object(), window_->组合框1);
}

void TestAccessibility::labelsNameTheControlsBesideThem_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("named");
    for (const ui::AccessibleSettings& row : ui::accessibleSettings())
        if (!row.labelledBy.empty())
            QTest::newRow(row.name.data()) << utf8(row.labelledBy) << utf8(row.name);
}

void TestAccessibility::labelsNameTheControlsBesideThem() {
    QFETCH(QString, label);
    QFETCH(QString, named);
    QAccessibleInterface* labelAccessible = accessibleOf(control(label));
    QAccessibleInterface* namedAccessible = accessibleOf(control(named));
    // Labelled asks the label which objects it names; Label, used further down, asks a control for
    // the object that names it.
    const auto labelled = labelAccessible->relations(QAccessible::Labelled);
    // The size is checked first because first() must not be called on an empty list.
    QCOMPARE(labelled.size(), 1);
    // Compared with the object behind the control's interface, since accessibleOf may have gone to
    // another widget than the control itself.
    QCOMPARE(labelled.first().first->object(), namedAccessible->object());
    // The lists and the colour picker also point back to their label.
    if (namedAccessible->role() != QAccessible::EditableText) {
        const auto labels = namedAccessible->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), control(label));
    }
}

void TestAccessibility::namesFollowTheControls() {
    testsupport::selectEntry(window_->组合框2, utf8("14"));
    QAccessibleInterface* size = accessibleOf(window_->组合框2);
    QCOMPARE(size->text(QAccessible::Value), utf8("14"));
    // Choosing an entry changes the value only; the name still comes from what the box is for.
    QCOMPARE(size->text(QAccessible::Name), utf8("大小"));
    testsupport::choosePresetColour(window_->颜色选择器1, 0x00FF00);
    QCOMPARE(accessibleOf(window_->颜色选择器1)->text(QAccessible::Description),
             utf8("红 0，绿 255，蓝 0"));
    // One string tests two rules: the line break is spoken as "\n", and the single "&" is dropped
    // from the label's name. The edit box keeps its fixed name whatever it contains.
    window_->编辑框1->setText(rt::Text::fromUtf8("第一行\r\n&第二行"));
    QCOMPARE(accessibleOf(window_->透明标签1)->text(QAccessible::Name), utf8("第一行\n第二行"));
    QCOMPARE(accessibleOf(window_->编辑框1)->text(QAccessible::Name), utf8("要加的字"));
}

void TestAccessibility::focusMarkShows_data() {
    QTest::addColumn<QString>("name");
    // Selects the branch in focusMarkShows; any text other than "activation" or "tab" ends in the
    // mouse click.
    QTest::addColumn<QString>("how");
    // clang-format off
    QTest::newRow("选择框3 on activation") << utf8("选择框3")     << "activation";
    QTest::newRow("选择框2 by Tab")        << utf8("选择框2")     << "tab";
    QTest::newRow("选择框1 by Tab")        << utf8("选择框1")     << "tab";
    QTest::newRow("颜色选择器1 by Tab")    << utf8("颜色选择器1") << "tab";
    // The one button whose click opens no dialog.
    QTest::newRow("按钮3 by click")        << utf8("按钮3")       << "click";
    // clang-format on
}

void TestAccessibility::focusMarkShows() {
    QFETCH(QString, name);
    QFETCH(QString, how);
    QWidget* target = control(name);
    // Waits until the focus the window sets at its start has arrived, so that it cannot come later
    // and undo the move below.
    QTRY_VERIFY(window_->选择框3->hasFocus());
    // Without the focus, as a click into the caption text box leaves it.
    window_->编辑框1->editor()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!target->hasFocus());
    const QImage before = testsupport::grabExact(*target);

    if (how == QLatin1String("activation")) {
        // The new window sets its own focus, which is the case under test. The old target went
        // with the old window, hence the second lookup; the before picture is a copy and stays
        // usable.
        window_.reset();
        window_ = testsupport::makeMainWindow();
        target = control(name);
    } else if (how == QLatin1String("tab")) {
        window_->选择框3->setFocus(Qt::MouseFocusReason);
        // Each key goes to whichever widget has the focus by then. Four steps bound the loop, and
        // a target not reached fails at the wait below.
        for (int step = 0; step < 4 && !target->hasFocus(); ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else {
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
    }
    QTRY_VERIFY(target->hasFocus());
    const QImage after = testsupport::grabExact(*target);

    const Mark mark = markBetween(before, after, target->palette().color(QPalette::WindowText));
    QVERIFY2(mark.count >= 20, qPrintable(QStringLiteral("%1 pixels changed").arg(mark.count)));
    // Anything else that changes with the focus, such as the control's face, would be counted as
    // stray and fail here.
    QCOMPARE(mark.strayCount, 0);
    QVERIFY(mark.dottedTopEdge);
    // A frame round the text, not a stroke.
    QVERIFY(mark.bounds.width() >= 8 && mark.bounds.height() >= 8);
}

void TestAccessibility::inputMethodCommitReachesTheCaption() {
    QWidget* editor = window_->编辑框1->editor();
    editor->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(editor->hasFocus());
    // The events below are sent straight to the editor and would arrive without this attribute,
    // but a real input method is only offered to widgets that have it.
    QVERIFY(editor->testAttribute(Qt::WA_InputMethodEnabled));
    window_->编辑框1->setText(rt::Text::fromUtf8("字:"));
    // Ctrl+End puts the caret behind "字:", so the committed text is appended wherever setText left
    // the caret.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    // First the text being composed, then the commit that replaces it.
    QInputMethodEvent composing(QStringLiteral("nihao"), {});
    QCoreApplication::sendEvent(editor, &composing);
    // The default event has an empty composing text, so it removes "nihao" while the commit string
    // is inserted. The comparisons then prove that no composed letter stayed in the caption.
    QInputMethodEvent committed;
    committed.setCommitString(utf8("你好"));
    QCoreApplication::sendEvent(editor, &committed);
    QCOMPARE(window_->编辑框1->text().toQString(), utf8("字:你好"));
    QCOMPARE(window_->透明标签1->text().toQString(), utf8("字:你好"));
    QCOMPARE(accessibleOf(window_->透明标签1)->text(QAccessible::Name), utf8("字:你好"));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
