// Baseline of the start-up benchmark: the least a QML window in a Widgets program costs.
#include "ShownStamp.h"

#include <QApplication>
#include <QQuickWidget>
#include <QUrl>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ShownStamp::installIfAsked();
    QQuickWidget view;
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/startup/minimal.qml")));
    view.resize(400, 300);
    view.show();
    return QApplication::exec();
}
