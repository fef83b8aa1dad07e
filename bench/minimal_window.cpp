// The yardstick: the least a Qt 6 Widgets program with one small window costs.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("21.5\u00B0C"));
    window.resize(420, 94);
    window.show();
    return app.exec();
}
