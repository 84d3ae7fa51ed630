import QtQuick 2.12
import "./../"
import "./../Entity"

// A two-line row for a person: avatar, name and login.
BaseListDelegate {
    id: row

    property string firstText
    property string secondText
    property bool isEditable: true
    property bool showLogin
    readonly property color textColor: row.isSelect ? KorvainStyle.userDelegateNameFontSelectedColor
                                       : !row.isEditable ? "gray"
                                                         : KorvainStyle.userDelegateNameFontColor

    height: 68

    UserAvatar {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: row.firstText
        color: row.isEditable ? KorvainStyle.avatar.backgroundColor : "gray"
    }

    BoldText {
        id: first
        objectName: "firstText"
        anchors.left: avatar.right
        anchors.leftMargin: 16
        anchors.baseline: parent.top
        anchors.baselineOffset: 26
        text: row.firstText
        font.bold: true
        font.pixelSize: 14
        color: row.textColor
    }

    RegularText {
        objectName: "secondText"
        anchors.left: first.left
        anchors.baseline: first.baseline
        anchors.baselineOffset: 20
        text: row.secondText
        font.pixelSize: 12
        color: row.textColor
        visible: row.showLogin
    }
}
