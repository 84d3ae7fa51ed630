pragma Singleton
import QtQuick 2.12

// The colours and sizes the QML screens share.
QtObject {
    readonly property color primaryColor: "#3761AB"
    readonly property color primaryColorText: "white"
    readonly property color paperColor: "white"
    readonly property color fontColor: "black"
    readonly property bool darkTheme: true
}
