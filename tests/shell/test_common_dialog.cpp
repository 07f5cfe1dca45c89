// The open and save dialogs on their own: filters, settings, refusals and the overwrite question.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include "runtime/gui/fonts.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/visual_style.h"
#include "tests/support/file_checks.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::utf8;

// Cancels the file dialog once the message box over it has been answered: after a refused name
// or a declined overwrite the dialog stays, and the test ends it so.
void cancelFileDialogAfter(QObject* context, const testsupport::Answered& answered) {
    // The zero timer puts off the watch until events run, which is inside the show() that the test
    // calls next. The flag is captured by copy, as the reference passed in need not last that
    // long.
    QTimer::singleShot(0, context, [answered] {
        testsupport::onNextModal([answered](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // The same dialog is already modal before the message box appears. Returning false
            // until the box has been answered keeps it open for the name to be entered first.
            if (!dialog || !*answered)
                return false;
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return true;
        });
    });
}

} // namespace

// Most tests here arm their answers and then call show(), which blocks until the dialog closes.
// The flags read afterwards prove that each expected window really came up.
class TestCommonDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Qt's file dialogs keep their settings in the user's configuration; not this user's.
        QStandardPaths::setTestModeEnabled(true);
        // Set once for the whole run, before any window or dialog is made.
        rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::OliveGreen);
    }

    void nameFilters_data();
    void nameFilters();
    void openDialogConfirmAndCancel();
    void saveDialogSettingsAndDefaultExtension();
    void saveDialogOverwriteQuestion();
    void closedDialogSettingsReachTheNextOne();
    void noDialogOutlivesItsOwner();
};

// The filter text is a row of description and pattern pairs, split by a bar. Qt wants one string
// for a pair, with the patterns in brackets at the end.
void TestCommonDialog::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("qtFilters");
    // The description already ends in its pattern, so it is taken as it is; adding the pattern
    // would show it twice.
    QTest::newRow("pattern in the description")
        << utf8("JPG图片(*.jpg)|*.jpg") << QStringList{utf8("JPG图片(*.jpg)")};
    // Here the pattern is added in brackets, and the semicolon between the two patterns becomes
    // the space that Qt expects.
    QTest::newRow("pattern apart") << QStringLiteral("Pictures|*.bmp;*.jpg")
                                   << QStringList{QStringLiteral("Pictures (*.bmp *.jpg)")};
    QTest::newRow("two pairs") << QStringLiteral("A|*.a|B|*.b")
                               << QStringList{QStringLiteral("A (*.a)"), QStringLiteral("B (*.b)")};
    QTest::newRow("none") << QString() << QStringList{};
    // A description with no partner makes no pair and is dropped, giving the same empty list as an
    // empty text.
    QTest::newRow("description without pattern") << QStringLiteral("A") << QStringList{};
}

void TestCommonDialog::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, qtFilters);
    QCOMPARE(rt::gui::CommonDialog::qtNameFilters(filter), qtFilters);
}

void TestCommonDialog::openDialogConfirmAndCancel() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A name outside ASCII, so that the way from the dialog to rt::Text and back is tested with
    // it.
    const QString path = folder.filePath(utf8("图片.jpg"));
    testsupport::putFile(path, "x");
    rt::gui::CommonDialog dialog(nullptr, rt::gui::CommonDialog::Kind::Open);
    // The file was put there above, so both demands are met and the dialog must accept the name.
    dialog.setFileMustExist(true);
    dialog.setFolderMustExist(true);

    auto accepted = testsupport::acceptNextFileDialog(path);
    QVERIFY(dialog.show(nullptr));
    QVERIFY(*accepted);
    QCOMPARE(dialog.fileName().toQString(), QDir::toNativeSeparators(path));

    auto cancelled = testsupport::cancelNextFileDialog();
    QVERIFY(!dialog.show(nullptr));
    QVERIFY(*cancelled);
    // A cancelled show() returns false and leaves the name accepted the time before.
    QCOMPARE(dialog.fileName().toQString(), QDir::toNativeSeparators(path));
}

void TestCommonDialog::saveDialogSettingsAndDefaultExtension() {
    // The real window's save dialog, so that the title, filter and proposed name checked are those
    // that the layout sets.
    auto window = testsupport::makeMainWindow();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString title;
    QStringList filters;
    QString proposed;
    auto inspected = testsupport::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        // A full path into the temporary folder and without an extension: the default one has to
        // be added for the comparison with caption.jpg to hold.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(folder.filePath(QStringLiteral("caption")));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    QVERIFY(window->通用对话框2->show(window->window.get()));
    QVERIFY(*inspected);
    QCOMPARE(title, utf8("Tessivo未命名"));
    QCOMPARE(filters, QStringList{utf8("JPG图片(*.jpg)")});
    QCOMPARE(proposed, utf8("Tessivo未命名"));
    QCOMPARE(window->通用对话框2->fileName().toQString(),
             QDir::toNativeSeparators(folder.filePath(QStringLiteral("caption.jpg"))));

    // A folder that does not exist is refused, and the dialog stays.
    const rt::Text before = window->通用对话框2->fileName();
    // Three answers to one show(), in the order they are needed: enter a path in a missing folder,
    // press OK on the warning, cancel the dialog that is still open. Without the third, show()
    // would not return.
    auto refused = testsupport::acceptNextFileDialog(folder.filePath(QStringLiteral("no/such")));
    auto warned = testsupport::answerNextMessageBox(QMessageBox::Ok);
    cancelFileDialogAfter(this, warned);
    QVERIFY(!window->通用对话框2->show(window->window.get()));
    QVERIFY(*refused);
    QVERIFY(*warned);
    // The refused path must not have replaced the name from the last accepted show().
    QCOMPARE(window->通用对话框2->fileName(), before);
}

void TestCommonDialog::saveDialogOverwriteQuestion() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("old.jpg"));
    // Empty, since it is the file's existence that brings up the question, and the dialog itself
    // writes nothing.
    testsupport::putFile(existing, {});
    rt::gui::CommonDialog dialog(nullptr, rt::gui::CommonDialog::Kind::Save);
    dialog.setDefaultExtension(rt::Text::fromUtf8("jpg"));
    dialog.setConfirmOverwrite(true);
    dialog.setFolderMustExist(true);

    auto typed = testsupport::acceptNextFileDialog(existing);
    auto yes = testsupport::answerNextQuestion(true);
    QVERIFY(dialog.show(nullptr));
    QVERIFY(*typed && *yes);
    QCOMPARE(dialog.fileName().toQString(), QDir::toNativeSeparators(existing));

    // A name unlike the path typed next, so that it shows whether a declined overwrite changed it.
    dialog.setFileName(rt::Text::fromUtf8("kept"));
    auto typedAgain = testsupport::acceptNextFileDialog(existing);
    auto no = testsupport::answerNextQuestion(false);
    cancelFileDialogAfter(this, no);
    QVERIFY(!dialog.show(nullptr));
    QVERIFY(*typedAgain && *no);
    QCOMPARE(dialog.fileName().toQString(), QStringLiteral("kept"));
}

// A closed dialog lives on hidden for a while, but Qt's file dialog writes its settings (the view
// the user chose among them) as it goes: the next dialog, of either kind, must still start from
// them.
void TestCommonDialog::closedDialogSettingsReachTheNextOne() {
    // Both owners live through the whole test, so a closed dialog may still be around, hidden,
    // when the next one is shown.
    rt::gui::CommonDialog open(nullptr, rt::gui::CommonDialog::Kind::Open);
    rt::gui::CommonDialog save(nullptr, rt::gui::CommonDialog::Kind::Save);
    // Two different modes, because one of them may be the view a dialog starts with anyway and
    // would then pass without any setting being handed on.
    for (const QFileDialog::ViewMode chosen : {QFileDialog::List, QFileDialog::Detail}) {
        auto viewed = testsupport::onNextModal([chosen](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return false;
            dialog->setViewMode(chosen);
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return true;
        });
        QVERIFY(!open.show(nullptr));
        QVERIFY(*viewed);

        // The other kind comes first, then the kind in which the view was chosen; both must start
        // from it.
        for (rt::gui::CommonDialog* next : {&save, &open}) {
            // Empty until a dialog has been seen, so it cannot match by chance the way a plain
            // ViewMode might.
            std::optional<QFileDialog::ViewMode> started;
            auto seen = testsupport::onNextModal([&started](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                if (!dialog)
                    return false;
                started = dialog->viewMode();
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                return true;
            });
            QVERIFY(!next->show(nullptr));
            QVERIFY(*seen);
            QCOMPARE(started, std::optional(chosen));
        }
    }
}

void TestCommonDialog::noDialogOutlivesItsOwner() {
    const auto fileDialogs = [] {
        // This list holds hidden windows too, so a closed dialog that is still kept is counted.
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.begin(), windows.end(), [](const QWidget* window) {
            return qobject_cast<const QFileDialog*>(window) != nullptr;
        });
    };
    {
        rt::gui::CommonDialog dialog(nullptr, rt::gui::CommonDialog::Kind::Open);
        for (int shown = 0; shown < 2; ++shown) {
            auto cancelled = testsupport::cancelNextFileDialog();
            QVERIFY(!dialog.show(nullptr));
            QVERIFY(*cancelled);
            // One closed dialog may be kept hidden, but the second show() must not leave the first
            // one standing beside its own.
            QVERIFY(fileDialogs() <= 1);
        }
    }
    // With the CommonDialog destroyed at the end of the block, the kept dialog must be gone as
    // well.
    QCOMPARE(fileDialogs(), 0);

    // Over a window: gone with the window's controls, before the dialog's owner.
    auto window = testsupport::makeMainWindow();
    window->window->show();
    auto cancelled = testsupport::cancelNextFileDialog();
    QVERIFY(!window->通用对话框1->show(window->window.get()));
    QVERIFY(*cancelled);
    // Closed but not destroyed: the object that owns the CommonDialog lives to the end of the
    // test, so a count of zero is not due to its destruction.
    window->window->close();
    QCOMPARE(fileDialogs(), 0);
}

QTEST_MAIN(TestCommonDialog)
#include "test_common_dialog.moc"
