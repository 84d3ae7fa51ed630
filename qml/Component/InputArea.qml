import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12

// A multi-line text area with a floating label, a help line and an edit menu; it grows with its text.
Controls.TextArea {
    id: area

    property string labelText
    property string helpText
    property string errorText
    property string emptyText
    property bool emptyValidate: false
    property var emptyValidateFunction: function(text) { return emptyValidate && text.length === 0 }
    property var validateFunction: function(text) { return true }
    property int fontMainSize: 16
    property int fontHelpSize: 12
    property color primaryColor: Material.accent
    property color fontColor: Material.foreground
    property color errorColor: Material.color(Material.Red, Material.Shade500)
    property bool useBackgroundColor: false
    readonly property color stateColor: state === "Focused" ? primaryColor
                                        : state === "Inactive" ? fontColor : errorColor

    function isEmpty() {
        return text.length === 0
    }

    width: 280
    height: 64
    leftPadding: 12
    rightPadding: 12
    topPadding: 20
    wrapMode: TextEdit.WrapAnywhere
    selectByMouse: true
    mouseSelectionMode: TextEdit.SelectWords

    onTextChanged: height = 64 + fontMetrics.lineSpacing * (lineCount - 1)
    onLineCountChanged: height = 64 + fontMetrics.lineSpacing * (lineCount - 1)

    FontMetrics {
        id: fontMetrics
        font: area.font
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: 2
            color: area.stateColor
            opacity: 0.12
            visible: area.useBackgroundColor
        }
        Indicator {
            id: indicator
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            primaryColor: area.primaryColor
            state: area.state === "Focused" ? "Open" : "Close"
        }
    }

    Text {
        id: label
        objectName: "label"
        // Raised while focused, in error, or over a text.
        readonly property bool raised: area.state !== "Inactive" || area.text.length > 0
        readonly property bool error: area.state === "EmptyError" || area.state === "ValidateError"
        x: area.leftPadding
        y: raised ? 16 - baselineOffset : (area.height - height) / 2
        text: area.labelText + (error ? "*" : "")
        font.pixelSize: raised ? area.fontHelpSize : area.fontMainSize
        color: area.state === "Focused" ? area.primaryColor : error ? area.errorColor : area.fontColor
        opacity: area.state === "Inactive" ? 0.5 : 1
        Behavior on y { NumberAnimation { duration: 125 } }
        Behavior on font.pixelSize { NumberAnimation { duration: 125 } }
    }

    Text {
        id: help
        objectName: "helpLine"
        x: area.leftPadding
        anchors.top: area.bottom
        text: area.state === "EmptyError" ? area.emptyText
              : area.state === "ValidateError" ? area.errorText : area.helpText
        font.pixelSize: area.fontHelpSize
        color: area.state === "EmptyError" || area.state === "ValidateError" ? area.errorColor
                                                                             : area.fontColor
    }

    onActiveFocusChanged: {
        if (activeFocus)
            state = "Focused"
        else if (emptyValidateFunction(text))
            state = "EmptyError"
        else if (!validateFunction(text))
            state = "ValidateError"
        else
            state = "Inactive"
    }

    // The selection is kept while the menu takes the focus.
    property int savedStart: 0
    property int savedEnd: 0
    function openMenu(x, y) {
        savedStart = selectionStart
        savedEnd = selectionEnd
        menu.popup(area, x, y)
    }
    function restoreSelection() {
        select(savedStart, savedEnd)
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        propagateComposedEvents: true
        cursorShape: Qt.IBeamCursor
        onPressed: {
            if (mouse.button === Qt.RightButton) {
                area.openMenu(mouse.x, mouse.y)
                return
            }
            mouse.accepted = false
        }
        onPressAndHold: {
            if (mouse.source === Qt.MouseEventNotSynthesized)
                area.openMenu(mouse.x, mouse.y)
        }
    }

    Controls.Menu {
        id: menu
        objectName: "editMenu"
        Controls.MenuItem { text: qsTr("Отменить"); onTriggered: area.undo() }
        Controls.MenuItem { text: qsTr("Выделить все"); onTriggered: area.selectAll() }
        Controls.MenuItem { text: qsTr("Очистить"); onTriggered: area.clear() }
        Controls.MenuSeparator {}
        Controls.MenuItem { text: qsTr("Вырезать"); onTriggered: { area.restoreSelection(); area.cut() } }
        Controls.MenuItem { text: qsTr("Копировать"); onTriggered: { area.restoreSelection(); area.copy() } }
        Controls.MenuItem { text: qsTr("Вставить"); onTriggered: area.paste() }
    }

    // Set once built: a state given at construction lost the text area's initial text.
    Component.onCompleted: {
        if (state === "")
            state = activeFocus ? "Focused" : "Inactive"
    }
    states: [
        State { name: "Inactive" },
        State { name: "Focused" },
        State { name: "EmptyError" },
        State { name: "ValidateError" }
    ]
}
