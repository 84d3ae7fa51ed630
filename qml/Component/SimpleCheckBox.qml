import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// A bare check box with the house pictures.
Controls.CheckBox {
    id: box

    property color fontColor: KorvainStyle.checkBoxFontColor

    width: dp(24)
    height: dp(24)
    padding: 0
    font.pixelSize: KorvainStyle.checkBoxFontPixelSize

    indicator: Image {
        objectName: "checkIndicator"
        anchors.centerIn: parent
        width: dp(20)
        height: dp(20)
        sourceSize.width: width
        sourceSize.height: height
        source: box.checked ? KorvainStyle.checkBoxEnabled : KorvainStyle.checkBoxDisabled
    }
    contentItem: Item {}
}
