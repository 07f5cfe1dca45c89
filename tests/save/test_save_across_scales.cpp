// The saved file is the same, byte for byte, whatever the display's scale factor or resolution:
// the same saves are made in child processes under each display setting and compared with the
// ones a scale-1 process makes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "runtime/gui/canvas_snapshot.h"
#include "runtime/gui/font_description.h"
#include "tests/support/file_checks.h"
#include "tests/support/test_support.h"

namespace {

using rt::Text;
using rt::gui::FontDescription;

const char* const kSaveOption = "--save-captions-to";

// Captions whose glyphs depend on hinting and on the face chosen for their size.
struct Caption {
    const char* name;
    const char* text; // UTF-8; empty keeps the caption's own text
    const char* face; // empty keeps the default interface face
    int points;       // 0 keeps the default height
    bool bold, italic, underline;
    int left;
};

const Caption kCaptions[] = {
    {"default", "", "", 0, false, false, false, 6},
    {"song-9pt-bold", "宋体小字 Bold 12px 粗体", "宋体", 9, true, false, false, 6},
    {"song-10pt-italic-underline", "斜体&下划线 Italic_under", "宋体", 10, false, true, true, 6},
    {"new-song-11pt", "新宋体 十一点 NSimSun 11pt", "新宋体", 11, false, false, false, 6},
    {"hei-24pt", "黑体三十二像素 Hei 32", "黑体", 24, false, false, false, 6},
    {"song-24pt-bold-italic", "宋体大字", "宋体", 24, true, true, false, 6},
    {"arial-8pt-wrapped",
     "Arial near the right edge, wrapped at the width of the caption: 换行的文字在右边。", "Arial",
     8, false, false, false, 220},
    {"kai-12pt-wrapped", "楷体的一行很长的字会在标签的宽度换行，一直到画板的右边缘为止。",
     "楷体_GB2312", 12, false, false, true, 40},
};

// Every caption's file under the current display settings, one file per caption.
int saveCaptions(const QString& folder) {
    auto window = testsupport::makeMainWindow();
    if (!window)
        return 2;
    for (const Caption& caption : kCaptions) {
        rt::gui::TransparentLabel* label = window->透明标签1;
        // A fresh window state for each: the caption as the layout gives it.
        label->setText(Text::fromUtf8("Tessivo"));
        if (*caption.text)
            label->setText(Text::fromUtf8(caption.text));
        if (*caption.face || caption.points || caption.bold || caption.italic ||
            caption.underline) {
            label->setFontDescription(FontDescription::ofDefaultInterfaceFont());
            if (*caption.face)
                label->setFontMember(FontDescription::kFaceName, Text::fromUtf8(caption.face));
            if (caption.points)
                label->setFontMember(FontDescription::kSize, caption.points);
            label->setFontMember(FontDescription::kBold, caption.bold);
            label->setFontMember(FontDescription::kItalic, caption.italic);
            label->setFontMember(FontDescription::kUnderline, caption.underline);
        }
        label->setLeft(caption.left);
        auto snapshot = rt::gui::CanvasSnapshot::take(*window->画板1, 0, 0);
        if (!snapshot.ok())
            return 3;
        auto bytes = snapshot.value().bmpFile();
        if (!bytes.ok())
            return 3;
        QFile file(QDir(folder).filePath(QString::fromUtf8(caption.name) + ".bmp"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.value()) != bytes.value().size())
            return 4;
        // The same window for the next caption, with no font description and its first text.
        window = testsupport::makeMainWindow();
        if (!window)
            return 2;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    qInfo("device pixel ratio %g, logical dpi %g", qApp->devicePixelRatio(),
          screen ? screen->logicalDotsPerInchY() : 0.0);
    QFile ratio(QDir(folder).filePath(QStringLiteral("ratio")));
    if (!ratio.open(QIODevice::WriteOnly) ||
        ratio.write(QByteArray::number(qApp->devicePixelRatio())) < 1)
        return 4;
    return 0;
}

} // namespace

class SaveAcrossScales : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameFileAtEveryScale_data();
    void sameFileAtEveryScale();

private:
    // Runs the saves in a process of their own under the environment given; the folder of files.
    QString saveInProcess(const QString& name, const QStringList& environment);

    QTemporaryDir folder_;
    QString scaleOne_;
    QString screenAt192Dpi_; // an offscreen screen description
};

QString SaveAcrossScales::saveInProcess(const QString& name, const QStringList& environment) {
    QString out = folder_.filePath(name);
    if (!QDir().mkpath(out))
        return {};
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(variable));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& setting : environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setWorkingDirectory(folder_.path());
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kSaveOption), out});
    if (!child.waitForFinished(240000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        qWarning("the saves under %s failed: exit code %d", qPrintable(name), child.exitCode());
        return {};
    }
    return out;
}

// The offscreen platform's screen with a logical resolution of 192 dots per inch, as a desktop
// set to twice the usual size has it.
const char* const kScreenAt192Dpi = R"({"screens": [{"name": "offscreen", "x": 0, "y": 0,
    "width": 1600, "height": 1600, "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 1}]})";

void SaveAcrossScales::initTestCase() {
    QVERIFY(folder_.isValid());
    screenAt192Dpi_ = folder_.filePath(QStringLiteral("screen-192dpi.json"));
    testsupport::putFile(screenAt192Dpi_, QByteArray(kScreenAt192Dpi));
    scaleOne_ = saveInProcess(QStringLiteral("scale-1"), {QStringLiteral("QT_SCALE_FACTOR=1")});
    QVERIFY(!scaleOne_.isEmpty());
}

void SaveAcrossScales::sameFileAtEveryScale_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("QT_SCALE_FACTOR=1.25") << QStringList{QStringLiteral("QT_SCALE_FACTOR=1.25")};
    QTest::newRow("QT_SCALE_FACTOR=1.5") << QStringList{QStringLiteral("QT_SCALE_FACTOR=1.5")};
    QTest::newRow("QT_SCALE_FACTOR=2") << QStringList{QStringLiteral("QT_SCALE_FACTOR=2")};
    QTest::newRow("QT_SCALE_FACTOR=3") << QStringList{QStringLiteral("QT_SCALE_FACTOR=3")};
    QTest::newRow("QT_SCREEN_SCALE_FACTORS=2")
        << QStringList{QStringLiteral("QT_SCREEN_SCALE_FACTORS=2")};
    QTest::newRow("QT_SCREEN_SCALE_FACTORS=1.5")
        << QStringList{QStringLiteral("QT_SCREEN_SCALE_FACTORS=1.5")};
    // Named relative to the child's folder: a Windows path's drive colon would split Qt's list
    // of platform options.
    QTest::newRow("logical dpi 192")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=%1")
                           .arg(QFileInfo(screenAt192Dpi_).fileName())};
}

void SaveAcrossScales::sameFileAtEveryScale() {
    QFETCH(QStringList, environment);
    const QString scaled = saveInProcess(QString::fromLatin1(QTest::currentDataTag()), environment);
    QVERIFY(!scaled.isEmpty());
    // The setting scaled the display, or nothing was tried.
    QVERIFY(testsupport::contentOf(QDir(scaled).filePath(QStringLiteral("ratio"))).toDouble() >
            1.0);
    QStringList differing;
    for (const Caption& caption : kCaptions) {
        const QString file = QString::fromUtf8(caption.name) + ".bmp";
        const QByteArray expected = testsupport::contentOf(QDir(scaleOne_).filePath(file));
        const QByteArray got = testsupport::contentOf(QDir(scaled).filePath(file));
        QVERIFY2(!expected.isEmpty(), qPrintable(file));
        if (got != expected) {
            const int pixels = testsupport::differingPixels(QImage::fromData(got, "BMP"),
                                                            QImage::fromData(expected, "BMP"));
            differing << QStringLiteral("%1 (%2 pixels)").arg(file).arg(pixels);
        }
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QStringLiteral(", "))));
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kSaveOption) == 0)
        return saveCaptions(QString::fromLocal8Bit(argv[2]));
    SaveAcrossScales test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_save_across_scales.moc"
