// Which exposes the X11 filter leaves out, fed made-up events: only those a flush that followed
// them has put back, so that no expose Qt needs is ever lost.
#include <cstdint>

#include <QList>
#include <QRect>
#include <QRegion>
#include <QTest>

#include "runtime/gui/x11/expose_filter.h"

namespace {

using rt::gui::x11::Expose;
using rt::gui::x11::ExposeFilter;

// Two window ids that differ; the tests depend on nothing else about them.
constexpr std::uint32_t kWindow = 0x1200007;
constexpr std::uint32_t kOtherWindow = 0x1400003;

// None is for the steps that ask the filter nothing; an expose is given one of the other two.
enum class Outcome { None, Passes, LeftOut };

// One call to the filter, written as data, so that a row reads as a story in time order. The kind
// decides which fields count, and the others keep their defaults.
struct Step {
    enum Kind { Flush, Covered, Map, ExposeEvent } kind = Flush;
    std::uint32_t window = kWindow;
    // For a flush its marker, for an expose the request number the event carries. The filter sets
    // one against the other to tell which came first.
    std::uint32_t sequence = 0;
    qreal pixelRatio = 1;
    QRect rect;
    // As in X11, how many exposes of the same series are still to come; 0 marks the last.
    int count = 0;
    Outcome outcome = Outcome::None;
};

Step flush(std::uint32_t marker, qreal pixelRatio = 1) {
    Step step;
    step.kind = Step::Flush;
    step.sequence = marker;
    step.pixelRatio = pixelRatio;
    return step;
}

// The area is in logical pixels, while an expose's rectangle is in device pixels; the flush's
// pixelRatio links the two.
Step covered(QRect area) {
    Step step;
    step.kind = Step::Covered;
    step.rect = area;
    return step;
}

// Stands for an unmap as well, as the filter has one call for both.
Step mapped(std::uint32_t window = kWindow) {
    Step step;
    step.kind = Step::Map;
    step.window = window;
    return step;
}

Step expose(std::uint32_t sequence, QRect rect, int count, Outcome outcome,
            std::uint32_t window = kWindow) {
    Step step;
    step.kind = Step::ExposeEvent;
    step.window = window;
    step.sequence = sequence;
    step.rect = rect;
    step.count = count;
    step.outcome = outcome;
    return step;
}

const QRect kPainted(0, 0, 400, 300);
// Ends at (119, 79), well within the 400 by 300 painted.
const QRect kInside(20, 30, 100, 50);
// Starts inside the painted area but runs to (449, 349), so part of it was not put back by the
// flush.
const QRect kReachingOut(350, 250, 100, 100);

// A flush of the painted area at marker, after a first series that reached Qt (a series' last
// expose passes whenever one before it did; before any, that is taken to be so).
QList<Step> flushedAt(std::uint32_t marker) {
    // For a marker of 5000: a flush at 4980, an expose at 4979 that passes, then the flush at 5000
    // that the row is about. The subtraction may wrap, which is well defined for unsigned numbers.
    return {flush(marker - 20), covered(kPainted), expose(marker - 21, kInside, 0, Outcome::Passes),
            flush(marker), covered(kPainted)};
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestExposeFilter : public QObject {
    Q_OBJECT
private slots:
    void exposes_data();
    void exposes();
};

void TestExposeFilter::exposes_data() {
    QTest::addColumn<QList<Step>>("steps");
    constexpr std::uint32_t m = 5000;
    // An expose numbered exactly as the marker still counts as before the flush, and one as large
    // as the whole painted area still counts as inside.
    QTest::newRow("before the flush and inside it")
        << flushedAt(m) + QList<Step>{expose(m - 1, kInside, 0, Outcome::LeftOut),
                                      expose(m, kPainted, 0, Outcome::LeftOut)};
    // The same expose twice: the first passes although the flush covers it, and once it has passed
    // the second is left out.
    QTest::newRow("the first expose of all")
        << QList<Step>{flush(m), covered(kPainted), expose(m - 1, kInside, 0, Outcome::Passes),
                       expose(m - 1, kInside, 0, Outcome::LeftOut)};
    QTest::newRow("reaching outside the flush")
        << flushedAt(m) + QList<Step>{expose(m - 1, kReachingOut, 0, Outcome::Passes)};
    // The second expose does have a flush after it, but with no covered area reported nothing is
    // known to have been put back.
    QTest::newRow("nothing flushed yet")
        << QList<Step>{expose(m - 10, kInside, 0, Outcome::Passes), flush(m),
                       expose(m - 1, kInside, 0, Outcome::Passes)};
    // Once a number past the marker has been seen the flush is used up, so even an expose at the
    // marker itself then passes.
    QTest::newRow("after the flush, and every one then")
        << flushedAt(m) + QList<Step>{expose(m + 1, kInside, 0, Outcome::Passes),
                                      expose(m, kInside, 0, Outcome::Passes)};
    QTest::newRow("a series all inside")
        << flushedAt(m) + QList<Step>{expose(m - 3, kInside, 2, Outcome::LeftOut),
                                      expose(m - 3, kInside, 1, Outcome::LeftOut),
                                      expose(m - 3, kInside, 0, Outcome::LeftOut)};
    // The middle one is left out, but the last passes although it is inside, because the first did
    // and Qt must see the series end. The next series starts afresh and is left out.
    QTest::newRow("a series whose first reaches out")
        << flushedAt(m) + QList<Step>{expose(m - 3, kReachingOut, 2, Outcome::Passes),
                                      expose(m - 3, kInside, 1, Outcome::LeftOut),
                                      expose(m - 3, kInside, 0, Outcome::Passes),
                                      expose(m - 2, kInside, 0, Outcome::LeftOut)};
    // The last expose is judged by its own number: at m + 1 the flush came too early to have put
    // it back.
    QTest::newRow("a series that runs past the flush")
        << flushedAt(m) + QList<Step>{expose(m - 1, kInside, 1, Outcome::LeftOut),
                                      expose(m + 1, kInside, 0, Outcome::Passes)};
    // After a map the flush no longer vouches for the window's content, so exposes that would have
    // been left out pass, the rest of a series already begun among them.
    QTest::newRow("a map in between")
        << flushedAt(m) + QList<Step>{expose(m - 2, kInside, 1, Outcome::LeftOut), mapped(),
                                      expose(m - 1, kInside, 0, Outcome::Passes),
                                      expose(m - 1, kInside, 0, Outcome::Passes)};
    // A new flush makes up for the map, and no expose has to pass first this time.
    QTest::newRow("a map, then a new flush")
        << flushedAt(m) + QList<Step>{mapped(), flush(m + 5), covered(kPainted),
                                      expose(m + 4, kInside, 0, Outcome::LeftOut)};
    QTest::newRow("another window's map")
        << flushedAt(m) +
               QList<Step>{mapped(kOtherWindow), expose(m - 1, kInside, 0, Outcome::LeftOut)};
    // The other window has no flush of its own, so its expose passes, and the first window's
    // record is untouched by it.
    QTest::newRow("another window's expose")
        << flushedAt(m) + QList<Step>{expose(m - 1, kInside, 0, Outcome::Passes, kOtherWindow),
                                      expose(m - 1, kInside, 0, Outcome::LeftOut)};
    // The 32-bit numbers go round after 4 G requests, in a long session.
    QTest::newRow("marker just before the wrap")
        << flushedAt(0xfffffff0u) + QList<Step>{expose(0xffffffefu, kInside, 0, Outcome::LeftOut),
                                                expose(0x00000005u, kInside, 0, Outcome::Passes)};
    // The reverse case: 0xfffffffe looks larger than the marker 2 but is four before it, so it is
    // left out.
    QTest::newRow("marker just after the wrap")
        << flushedAt(0x00000002u) + QList<Step>{expose(0xfffffffeu, kInside, 0, Outcome::LeftOut),
                                                expose(0x00000002u, kInside, 0, Outcome::LeftOut),
                                                expose(0x00000003u, kInside, 0, Outcome::Passes)};
    // Device pixels against the flush's logical ones.
    QTest::newRow("scaled display, inside") << QList<Step>{
        flush(m - 20), expose(m - 21, kInside, 0, Outcome::Passes), flush(m, 2), covered(kPainted),
        expose(m - 1, QRect(0, 0, 800, 600), 0, Outcome::LeftOut)};
    // One device pixel wider than the flush reaches, half a logical one; rounding must not hide
    // it.
    QTest::newRow("scaled display, a device pixel out")
        << QList<Step>{flush(m - 20), expose(m - 21, kInside, 0, Outcome::Passes), flush(m, 2),
                       covered(kPainted), expose(m - 1, QRect(0, 0, 801, 600), 0, Outcome::Passes)};
}

void TestExposeFilter::exposes() {
    QFETCH(QList<Step>, steps);
    // A new filter for each row, as it remembers flushes, maps and earlier exposes.
    ExposeFilter filter;
    for (qsizetype index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        switch (step.kind) {
        case Step::Flush:
            filter.flushFollows(step.window, step.sequence, step.pixelRatio);
            break;
        case Step::Covered:
            filter.flushCovered(step.window, QRegion(step.rect));
            break;
        case Step::Map:
            filter.mappedOrUnmapped(step.window);
            break;
        case Step::ExposeEvent: {
            const bool leftOut =
                filter.leavesOut(Expose{step.window, step.sequence, step.rect.x(), step.rect.y(),
                                        step.rect.width(), step.rect.height(), step.count});
            // The first mismatch ends the row, since the later answers depend on the state it
            // left. The index counts from 0 and includes the five steps of flushedAt(), so a row's
            // own first step after them is number 5.
            if (leftOut != (step.outcome == Outcome::LeftOut))
                QFAIL(qPrintable(
                    QStringLiteral("step %1: the expose %2")
                        .arg(index)
                        .arg(leftOut ? QStringLiteral("was left out") : QStringLiteral("passed"))));
            break;
        }
        }
    }
}

// The filter works on plain numbers and regions, so no application object and no display are
// needed.
QTEST_APPLESS_MAIN(TestExposeFilter)
#include "test_expose_filter.moc"
