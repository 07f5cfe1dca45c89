// The runtime's lifetime around an entry: initialise, the start-up window, the message loop that
// ends after the window closes, and the end-of-run routine.
#include <csignal>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include "runtime/gui/fonts.h"
#include "runtime/gui/label.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/push_button.h"
#include "runtime/gui/send_message.h"
#include "runtime/gui/window.h"
#include "runtime/gui/window_move_loop.h"
#include "tests/support/own_process.h"

class TestLifetime : public QObject {
    Q_OBJECT
public:
    explicit TestLifetime(rt::gui::Lifetime& runtime) : runtime_(runtime) {}

private slots:
    void initialiseRecordsTheProgram();
    void controlsDrawInTheInterfaceFont();
    void messageLoopWithoutWindowReturnsAtOnce();
    void startUpAndClosingOrder();
    void terminationClosesAfterTheDialogsHandler();
    void closeDuringAMoveWaitsForTheMovesHandler();
    void endOfRunRunsOnce();
    void fatalErrorSkipsEndOfRun();

private:
    rt::gui::Lifetime& runtime_;
};

void TestLifetime::initialiseRecordsTheProgram() {
    QDir::setCurrent(QDir::tempPath());
    QVERIFY(runtime_.initialise());
    const QFileInfo program(QCoreApplication::applicationFilePath());
    QCOMPARE(runtime_.programFileName().toQString(), program.fileName());
    QCOMPARE(runtime_.programDirectory().toQString(),
             QDir::toNativeSeparators(program.absolutePath()));
    QCOMPARE(runtime_.programPath().toQString(),
             QDir::toNativeSeparators(program.absoluteFilePath()));
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(),
             QFileInfo(program.absolutePath()).canonicalFilePath());
    const QString chinese =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    if (QFileInfo::exists(chinese)) {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
    }
}

// Every control without a font of its own draws in the default interface font, a CJK font with
// real glyphs for the program's texts: 宋体's bitmap strikes where no display is scaled, its
// outline face on scaled displays, where the controls draw at the display's resolution.
void TestLifetime::controlsDrawInTheInterfaceFont() {
    QVERIFY(runtime_.initialise());
    rt::gui::Label label(nullptr);
    QPushButton button;
    const bool scaled = qApp->devicePixelRatio() != 1.0;
    for (const QWidget* control : std::initializer_list<const QWidget*>{&label, &button}) {
        QCOMPARE(control->font(),
                 rt::gui::drawnFont(rt::gui::defaultInterfaceFont(), qApp->devicePixelRatio()));
        QCOMPARE(QFontInfo(control->font()).pixelSize(), 12);
    }
    const QString expected =
        scaled ? QStringLiteral("AR PL UMing CN") : QStringLiteral("WenQuanYi Bitmap Song");
    QTextLayout layout(QString::fromUtf8("图片宽度:打开本地图片..."), label.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QVERIFY(!runs.isEmpty());
    for (const QGlyphRun& run : runs) {
        const QString family = run.rawFont().familyName();
        QVERIFY2(family.compare(expected, Qt::CaseInsensitive) == 0, qPrintable(family));
        for (quint32 glyph : run.glyphIndexes())
            QVERIFY(glyph != 0); // glyph 0 is the missing-glyph box
    }
}

void TestLifetime::messageLoopWithoutWindowReturnsAtOnce() {
    TESSIVO_TEST_IN_OWN_PROCESS();
    // No window was loaded: the loop must not run. A loop that did run would take this timer's
    // round, which marks it and ends it.
    bool loopRan = false;
    QTimer probe;
    probe.setSingleShot(true);
    connect(&probe, &QTimer::timeout, this, [&loopRan] {
        loopRan = true;
        QCoreApplication::quit();
    });
    probe.start(0);
    runtime_.runMessageLoop();
    probe.stop();
    QVERIFY(!loopRan);
}

void TestLifetime::startUpAndClosingOrder() {
    rt::gui::Window window(463, 491);
    QPointer<QWidget> button = new rt::gui::PushButton(&window);
    auto* box = new rt::gui::PushButton(&window);
    window.setTabStops({box});
    QStringList steps;
    connect(&window, &rt::gui::Window::created, this, [&] {
        steps << (window.isVisible() ? QStringLiteral("created shown")
                                     : QStringLiteral("created hidden"));
    });
    connect(&window, &rt::gui::Window::willBeDestroyed, this, [&] {
        steps << (button && button->isVisibleTo(&window)
                      ? QStringLiteral("will be destroyed, controls there")
                      : QStringLiteral("will be destroyed, no controls"));
    });
    connect(&window, &rt::gui::Window::controlsDestroyed, this,
            [&] { steps << QStringLiteral("controls destroyed"); });
    runtime_.loadStartupWindow(window);
    QVERIFY(window.isVisible());
    QCOMPARE(steps, QStringList{QStringLiteral("created hidden")});
    QTRY_VERIFY(box->hasFocus());
    QTimer::singleShot(0, &window, &QWidget::close);
    runtime_.runMessageLoop();
    steps << QStringLiteral("loop ended");
    QCOMPARE(steps,
             (QStringList{QStringLiteral("created hidden"),
                          QStringLiteral("will be destroyed, controls there"),
                          QStringLiteral("controls destroyed"), QStringLiteral("loop ended")}));
}

// SIGTERM while a handler waits in a modal dialog: the dialog is cancelled, the handler returns
// with its controls still there, and only then does the window close as its close box closes it.
void TestLifetime::terminationClosesAfterTheDialogsHandler() {
    rt::gui::Window window(463, 491);
    auto* button = new rt::gui::PushButton(&window);
    QPointer<QWidget> control = new rt::gui::PushButton(&window);
    QStringList steps;
    connect(button, &rt::gui::PushButton::clicked, this, [&] {
        QDialog dialog(&window);
        QTimer::singleShot(0, &dialog, [] { std::raise(SIGTERM); });
        const int result = dialog.exec();
        steps << QStringLiteral("dialog %1, control %2")
                     .arg(result == QDialog::Rejected ? "cancelled" : "accepted",
                          control ? "there" : "gone");
    });
    connect(&window, &rt::gui::Window::willBeDestroyed, this,
            [&] { steps << QStringLiteral("will be destroyed"); });
    runtime_.loadStartupWindow(window);
    QTimer::singleShot(0, button, &QAbstractButton::click);
    runtime_.runMessageLoop();
    QCOMPARE(steps, (QStringList{QStringLiteral("dialog cancelled, control there"),
                                 QStringLiteral("will be destroyed")}));
    QVERIFY(!control);
}

// A child whose press starts a title-bar move, as the caption's handler does; it records whether
// it still exists when the move has returned.
class MovingControl : public QWidget {
public:
    using QWidget::QWidget;
    QStringList* steps = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        QPointer<QWidget> self = this;
        rt::gui::SendMessageA(this, rt::gui::WM_NCLBUTTONDOWN, rt::gui::HTCAPTION, 0);
        *steps << (self ? QStringLiteral("move returned, control there")
                        : QStringLiteral("move returned, control gone"));
    }
};

// The close request while the button is held on a moving control: the move ends, its handler
// returns, then the will-be-destroyed event and the controls go.
void TestLifetime::closeDuringAMoveWaitsForTheMovesHandler() {
    rt::gui::trackPointerMessages();
    rt::gui::Window window(463, 491);
    QStringList steps;
    QPointer<MovingControl> moving = new MovingControl(&window);
    moving->steps = &steps;
    moving->setGeometry(10, 10, 100, 100);
    connect(&window, &rt::gui::Window::willBeDestroyed, this, [&] {
        steps << (moving ? QStringLiteral("will be destroyed, control there")
                         : QStringLiteral("will be destroyed, control gone"));
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTimer::singleShot(0, &window, [&] {
        QTest::mouseMove(moving, QPoint(30, 30));
        QVERIFY(rt::gui::windowMoveLoopRunning());
        window.close();
    });
    QTest::mousePress(moving, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(!rt::gui::windowMoveLoopRunning());
    QTRY_VERIFY(!moving);
    QCOMPARE(steps, (QStringList{QStringLiteral("move returned, control there"),
                                 QStringLiteral("will be destroyed, control there")}));
}

// The end of a run and a fatal error last for the process: each of these tests has its own.
void TestLifetime::endOfRunRunsOnce() {
    TESSIVO_TEST_IN_OWN_PROCESS();
    int calls = 0;
    runtime_.registerEndOfRun([&] { ++calls; });
    QCOMPARE(runtime_.finish(0), 0);
    QCOMPARE(calls, 1);
    QCOMPARE(runtime_.finish(0), 0);
    QCOMPARE(calls, 1);
}

void TestLifetime::fatalErrorSkipsEndOfRun() {
    TESSIVO_TEST_IN_OWN_PROCESS();
    int calls = 0;
    runtime_.registerEndOfRun([&] { ++calls; });
    QCOMPARE(runtime_.fatalError("no window"), rt::gui::kFatalExitCode);
    QCOMPARE(runtime_.finish(0), -1);
    QCOMPARE(calls, 0);
}

int main(int argc, char** argv) {
    rt::gui::Lifetime runtime(argc, argv);
    TestLifetime test(runtime);
    return QTest::qExec(&test, argc, argv);
}

#include "test_lifetime.moc"
