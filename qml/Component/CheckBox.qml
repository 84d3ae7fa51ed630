import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import "./Entity"

// A check box with its text below (isBottom) or to its right.
Controls.CheckBox {
    id: box

    property bool isChange: false
    property bool isBottom: true
    property color fontColor: KorvainStyle.checkBoxFontColor

    width: isBottom ? dp(60) : dp(96)
    height: isBottom ? dp(38) : dp(20)
    padding: 0
    spacing: 8
    font.pixelSize: KorvainStyle.checkBoxFontPixelSize

    indicator: Image {
        id: picture
        objectName: "checkIndicator"
        x: box.isBottom ? (box.width - width) / 2 : 0
        y: box.isBottom ? 0 : (box.height - height) / 2
        width: dp(20)
        height: dp(20)
        sourceSize.width: width
        sourceSize.height: height
        source: !box.checked ? KorvainStyle.checkBoxDisabled
                             : box.enabled ? KorvainStyle.checkBoxEnabled
                                           : KorvainStyle.checkBoxCheckedDisabled
    }

    contentItem: RegularText {
        objectName: "checkText"
        text: box.text
        font: box.font
        color: box.fontColor
        opacity: box.enabled ? 1.0 : 0.3
        leftPadding: box.isBottom ? 0 : picture.width + box.spacing
        topPadding: box.isBottom ? picture.height : 0
        horizontalAlignment: box.isBottom ? Text.AlignHCenter : Text.AlignLeft
        verticalAlignment: box.isBottom ? Text.AlignTop : Text.AlignVCenter
        elide: Text.ElideNone
    }
}
