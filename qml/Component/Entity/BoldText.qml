import QtQuick 2.12

// Text in Open Sans SemiBold. Plain: it shows names and messages from outside, whose markup
// would otherwise be read (and its pictures fetched).
Text {
    FontLoader {
        id: semiBold
        source: "qrc:/ttf/OpenSans-SemiBold.ttf"
    }
    font.family: semiBold.status === FontLoader.Ready ? semiBold.name : "Open Sans"
    font.weight: Font.DemiBold
    renderType: Text.NativeRendering
    textFormat: Text.PlainText
}
