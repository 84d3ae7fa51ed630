import QtQuick 2.9
import "qrc:/qml/Component" as K

// One picture enabled, then disabled as given through the provider and as a resource URL.
Row {
    K.KorvainImage { size: 20; source: "image://icons/shell/pics/tall.png" }
    K.KorvainImage { size: 20; source: "image://icons/shell/pics/tall.png"; enabled: false }
    K.KorvainImage { size: 20; source: "qrc:/shell/pics/tall.png"; enabled: false }
}
