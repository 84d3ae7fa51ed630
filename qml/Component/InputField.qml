import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12

// A text field with a floating label, a help line and an edit menu.
Controls.TextField {
    id: field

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
    selectByMouse: true

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: 2
            color: field.stateColor
            opacity: 0.12
            visible: field.useBackgroundColor
        }
        Indicator {
            id: indicator
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            primaryColor: field.primaryColor
            state: field.state === "Focused" ? "Open" : "Close"
        }
    }

    Text {
        id: label
        objectName: "label"
        // Raised while focused, in error, or over a text.
        readonly property bool raised: field.state !== "Inactive" || field.text.length > 0
        readonly property bool error: field.state === "EmptyError" || field.state === "ValidateError"
        x: field.leftPadding
        y: raised ? 16 - baselineOffset : (field.height - height) / 2
        text: field.labelText + (error ? "*" : "")
        font.pixelSize: raised ? field.fontHelpSize : field.fontMainSize
        color: field.state === "Focused" ? field.primaryColor : error ? field.errorColor : field.fontColor
        opacity: field.state === "Inactive" ? 0.5 : 1
        Behavior on y { NumberAnimation { duration: 125 } }
        Behavior on font.pixelSize { NumberAnimation { duration: 125 } }
    }

    Text {
        id: help
        objectName: "helpLine"
        x: field.leftPadding
        anchors.top: field.bottom
        text: field.state === "EmptyError" ? field.emptyText
              : field.state === "ValidateError" ? field.errorText : field.helpText
        font.pixelSize: field.fontHelpSize
        color: field.state === "EmptyError" || field.state === "ValidateError" ? field.errorColor
                                                                             : field.fontColor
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
        menu.popup(field, x, y)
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
                field.openMenu(mouse.x, mouse.y)
                return
            }
            mouse.accepted = false
        }
        onPressAndHold: {
            if (mouse.source === Qt.MouseEventNotSynthesized)
                field.openMenu(mouse.x, mouse.y)
        }
    }

    Controls.Menu {
        id: menu
        objectName: "editMenu"
        Controls.MenuItem { text: qsTr("Отменить"); onTriggered: field.undo() }
        Controls.MenuItem { text: qsTr("Выделить все"); onTriggered: field.selectAll() }
        Controls.MenuItem { text: qsTr("Очистить"); onTriggered: field.clear() }
        Controls.MenuSeparator {}
        Controls.MenuItem { text: qsTr("Вырезать"); onTriggered: { field.restoreSelection(); field.cut() } }
        Controls.MenuItem { text: qsTr("Копировать"); onTriggered: { field.restoreSelection(); field.copy() } }
        Controls.MenuItem { text: qsTr("Вставить"); onTriggered: field.paste() }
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
