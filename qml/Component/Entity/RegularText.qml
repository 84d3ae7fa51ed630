import QtQuick 2.12

// Text in Open Sans Regular, elided at the right. Plain, as BoldText.
Text {
    FontLoader {
        id: regular
        source: "qrc:/ttf/OpenSans-Regular.ttf"
    }
    font.family: regular.status === FontLoader.Ready ? regular.name : "Open Sans"
    renderType: Text.NativeRendering
    elide: Text.ElideRight
    textFormat: Text.PlainText
}
