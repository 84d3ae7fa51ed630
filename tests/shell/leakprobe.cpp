// A sanitized program of ours for the leak-check test: it makes glib's quark table grow (glib
// leaves the block its constructor made behind), and plants a leak of its own when asked, also
// in a slot that Qt Quick's code signals to.
#include "common/Helpers.h"

#include <QGuiApplication>
#include <QQuickItem>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Read by the leak checker at exit; a block only this pointed to becomes unreachable when cleared.
void *volatile planted = nullptr;
}

int main(int argc, char **argv)
{
    // More names than glib's first quark block holds (2048), fewer than its second.
    char name[32];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(name, sizeof name, "korvain-probe-%d", i);
        g_quark_from_string(name);
    }
    // Something of the client library, so that it is loaded and used like in every program.
    std::printf("%d\n", jsonToInt(QJsonValue(7)));
    if (argc > 1 && std::strcmp(argv[1], "plant") == 0) {
        planted = std::malloc(4242);
        planted = nullptr;
    }
    if (argc > 1 && std::strcmp(argv[1], "plant-under-quick") == 0) {
        QGuiApplication app(argc, argv);
        QQuickItem item;
        QObject::connect(&item, &QQuickItem::widthChanged, [] {
            planted = std::malloc(4242);
            planted = nullptr;
        });
        item.setWidth(10);
    }
    return 0;
}
