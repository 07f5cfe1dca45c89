/*
 * Drives a child widget through a title-bar move with simulated mouse input and checks where it
 * ends up and what its parent repaints. A press on the child sends the title-bar message, whose
 * move loop runs inside the press call, so the moves and the release must already be queued before
 * the press. Fresh widgets are made for each test function and data row, and the parent records
 * the regions it paints. The remaining tests check calls that must not start a move, and a direct
 * move made without the loop.
 */
#include <memory>

#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "runtime/gui/send_message.h"
#include "runtime/gui/window_move_loop.h"

namespace {

const QSize kParentSize(400, 268);
// The child reaches below the 268-pixel-high parent, so points are given in the parent's
// coordinates and must press inside both rectangles.
const QRect kChildRect(6, 8, 386, 528);

using Points = QList<QPoint>;

// A parent that records what it was asked to paint.
class RecordingParent : public QWidget {
public:
    QRegion painted;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        // Adds up regions across paint events, so a test must clear it before the step it wants to
        // measure.
        painted += event->region();
        ++paints;
    }
};

// A child that starts a title-bar move on each left press, as the caption handler does.
class MovableChild : public QWidget {
public:
    using QWidget::QWidget;
    int moves = 0;

protected:
    // Runs for the whole move: SendMessageA does not return until the loop ends. Accepting the
    // event keeps the press from travelling on to the parent.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton) {
            ++moves;
            rt::gui::SendMessageA(this, rt::gui::WM_NCLBUTTONDOWN, rt::gui::HTCAPTION, 0);
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

class TestWindowMoveLoop : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void grabbedPointFollowsThePointer_data();
    void grabbedPointFollowsThePointer();
    void otherMessagesMoveNothing();
    void moveRedrawsOnlyTheOldAndNewRectangles();

private:
    // Presses the child at a point of the parent, moves through the points and releases at the
    // last one, all from inside the move loop the press runs.
    void drag(QPoint press, const Points& path);

    // Owns the child too, through the Qt parent relation, so child_ is a plain pointer that
    // dangles once this is reset.
    std::unique_ptr<RecordingParent> parent_;
    MovableChild* child_ = nullptr;
};

// Qt Test calls this before each test function and each data row. The window must be exposed
// before input is simulated or painting is measured.
void TestWindowMoveLoop::init() {
    rt::gui::trackPointerMessages();
    parent_ = std::make_unique<RecordingParent>();
    parent_->resize(kParentSize);
    child_ = new MovableChild(parent_.get());
    child_->setGeometry(kChildRect);
    parent_->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent_.get()));
}

void TestWindowMoveLoop::cleanup() {
    parent_.reset();
    child_ = nullptr;
}

void TestWindowMoveLoop::drag(QPoint press, const Points& path) {
    // Maps when called, not when queued, because the child moves under the pointer: once it has
    // gone from (6, 8) to (16, 13), parent point (150, 200) is (134, 187) in the child.
    auto toChild = [this](QPoint inParent) { return child_->mapFromParent(inParent); };
    // Must be set up before the press, which blocks in the move loop; the zero timer fires once
    // that loop handles events, and its release ends the move. The path needs at least one point,
    // as last() is read.
    QTimer::singleShot(0, child_, [this, path, toChild] {
        for (const QPoint& point : path)
            QTest::mouseMove(child_, toChild(point));
        QTest::mouseRelease(child_, Qt::LeftButton, {}, toChild(path.last()));
    });
    QTest::mousePress(child_, Qt::LeftButton, {}, toChild(press));
}

// The expected corner is the start corner plus the last point minus the press point, with the
// pointer first held to columns 0 to 399 and rows 0 to 267. For right and down: (6 + 150 - 50, 8 +
// 200 - 40) = (106, 168).
void TestWindowMoveLoop::grabbedPointFollowsThePointer_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<Points>("path");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("release where pressed") << QPoint(50, 40) << Points{{50, 40}} << QPoint(6, 8);
    QTest::newRow("back to the start")
        << QPoint(50, 40) << Points{{120, 90}, {50, 40}} << QPoint(6, 8);
    QTest::newRow("right and down")
        << QPoint(50, 40) << Points{{60, 45}, {150, 200}} << QPoint(106, 168);
    QTest::newRow("left and up past the origin")
        << QPoint(50, 40) << Points{{10, 12}, {0, 0}} << QPoint(-44, -32);
    // (-300, 900) counts as (0, 267), which gives x = 6 + 0 - 50 = -44 and y = 8 + 267 - 40 = 235.
    QTest::newRow("outside the parent counts as its nearest edge")
        << QPoint(50, 40) << Points{{-300, 900}} << QPoint(-44, 8 + 267 - 40);
    QTest::newRow("far right counts as the last column")
        << QPoint(50, 40) << Points{{5000, 40}} << QPoint(6 + 399 - 50, 8);
}

void TestWindowMoveLoop::grabbedPointFollowsThePointer() {
    QFETCH(QPoint, press);
    QFETCH(Points, path);
    QFETCH(QPoint, topLeft);
    drag(press, path);
    QCOMPARE(child_->moves, 1);
    QCOMPARE(child_->pos(), topLeft);
    QCOMPARE(child_->size(), kChildRect.size());

    // The move ended with the release: a later pointer move takes nothing along.
    QTest::mouseMove(child_, QPoint(1, 1));
    QCOMPARE(child_->pos(), topLeft);
}

void TestWindowMoveLoop::otherMessagesMoveNothing() {
    // Holds the button down through the three calls, each of which changes one argument of a
    // working title-bar press. A refusal is then due to that argument and not to a button that is
    // up.
    QTest::mousePress(parent_.get(), Qt::LeftButton, {}, QPoint(50, 40));
    QCOMPARE(rt::gui::SendMessageA(child_, rt::gui::WM_NCLBUTTONDOWN, 3, 0), 0);
    QCOMPARE(rt::gui::SendMessageA(child_, 162, rt::gui::HTCAPTION, 0), 0);
    QCOMPARE(rt::gui::SendMessageA(nullptr, rt::gui::WM_NCLBUTTONDOWN, rt::gui::HTCAPTION, 0), 0);
    QTest::mouseRelease(parent_.get(), Qt::LeftButton, {}, QPoint(50, 40));
    // With the button up a title-bar press has nothing to follow.
    QVERIFY(!rt::gui::runWindowMoveLoop(*child_));
    QCOMPARE(child_->pos(), kChildRect.topLeft());
}

void TestWindowMoveLoop::moveRedrawsOnlyTheOldAndNewRectangles() {
    // Painting left over from showing the window, and then from shrinking the child, is flushed
    // before the record is cleared, so that what follows belongs to the move alone.
    QCoreApplication::processEvents();
    const QRect small(10, 20, 30, 15);
    child_->setGeometry(small);
    QCoreApplication::processEvents();
    parent_->painted = QRegion();
    parent_->paints = 0;

    rt::gui::moveWindowNow(*child_, QPoint(200, 100));
    // No events are processed between the move and this check, so moveWindowNow itself must have
    // painted.
    QVERIFY(parent_->paints > 0); // before returning
    const QRegion allowed = QRegion(small).united(QRect(QPoint(200, 100), small.size()));
    // Checked before equality so that a failure shows just the surplus area. The two 30 by 15
    // rectangles do not overlap, and the parent is expected to paint beneath the child at its new
    // place as well.
    QCOMPARE(parent_->painted.subtracted(allowed), QRegion());
    QCOMPARE(parent_->painted, allowed);

    // What the move queued, if anything, stays inside the same rectangles.
    QCoreApplication::processEvents();
    QCOMPARE(parent_->painted.subtracted(allowed), QRegion());
}

QTEST_MAIN(TestWindowMoveLoop)
#include "test_window_move_loop.moc"
