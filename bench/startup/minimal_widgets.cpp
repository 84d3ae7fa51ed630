// Baseline of the start-up benchmark: the least a Qt Widgets window costs.
#include "ShownStamp.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ShownStamp::installIfAsked();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
