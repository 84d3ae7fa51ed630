import QtQuick 2.12

Text {
    font.family: "Open Sans"
    font.weight: Font.DemiBold
    renderType: Text.NativeRendering
}
