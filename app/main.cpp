#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8("Tessivo工具V1.2 - dovrik"));
    window.show();
    return app.exec();
}
