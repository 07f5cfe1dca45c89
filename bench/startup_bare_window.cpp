// The least Qt Widgets program, started by bench_startup as the baseline: one titled widget,
// shown, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.show();
    return QApplication::exec();
}
