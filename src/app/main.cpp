#include <QApplication>
#include <QLabel>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Files and instruments need the point as decimal separator whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QLabel label(QStringLiteral("Morvalink"));
    label.show();
    return app.exec();
}
