pragma Singleton
import QtQuick 2.12

// The colours, sizes and pictures the QML screens share.
QtObject {
    readonly property color primaryColor: "#3761AB"
    readonly property color primaryColorText: "white"
    readonly property color paperColor: "white"
    readonly property color fontColor: "black"
    readonly property bool darkTheme: true

    readonly property string checkBoxEnabled: "qrc:/style/newStyle/pics/form/cb_checked.png"
    readonly property string checkBoxDisabled: "qrc:/style/newStyle/pics/form/cb-disabled.png"
    readonly property string checkBoxCheckedDisabled: "qrc:/style/newStyle/pics/form/cb-checked-disabled.png"
    readonly property int checkBoxFontPixelSize: 12
    readonly property color checkBoxFontColor: "black"

    readonly property int searchFontPixelSize: 14
    readonly property color searchFontColor: "black"

    readonly property int controlButtonFontPixelSize: 13

    readonly property color userDelegateNameFontColor: "#3761AB"
    readonly property color userDelegateNameFontSelectedColor: "white"

    readonly property QtObject avatar: QtObject {
        readonly property int size: 44
        readonly property int bigSize: 76 * 0.7
        readonly property int border: 2
        readonly property int bigBorder: 3
        readonly property color borderColor: "white"
        readonly property color backgroundColor: "#3761AB"
        readonly property color fontColor: "white"
        readonly property int fontPixelSize: 14
    }

    readonly property QtObject dialogList: QtObject {
        readonly property color borderColor: "#3761AB"
        readonly property int borderWidth: 1
        readonly property color titleFontColor: "black"
        readonly property int titleFontPixelSize: 14
    }

    readonly property QtObject icon: QtObject {
        readonly property string base: "qrc:/style/newStyle/pics/administration/"
        readonly property string add: base + "add_button.png"
        readonly property string add_disable: base + "add_button_disable.png"
        readonly property string add_user: base + "add_user.png"
        readonly property string add_user_disable: base + "add_user_disable.png"
        readonly property string add_group: base + "add_group.png"
        readonly property string add_group_disable: base + "add_group_disable.png"
        readonly property string folder: base + "folder.png"
        readonly property string folder_white: base + "folder_white.png"
        readonly property string folder_gray: base + "folder_gray.png"
        readonly property string group: base + "group.png"
        readonly property string group_white: base + "group_white.png"
        readonly property string group_gray: base + "group_gray.png"
        readonly property string erase: base + "delete_icon.png"
        readonly property string erase_white: base + "delete_icon_white.png"
        readonly property string ou: base + "ou.png"
        readonly property string users: base + "users.png"
    }
}
