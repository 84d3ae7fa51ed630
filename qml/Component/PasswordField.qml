import QtQuick 2.12

// A password field bound to a value object (value, canEmpty(), isEmpty(text), isLongEnough(text),
// isOfGoodSymbols(text), isValid(text)). No context menu and no mouse selection.
FocusScope {
    id: field

    property var object
    property alias echoMode: input.echoMode
    property bool isChange: false
    property bool isValid: true
    property string labelText
    property string helpText
    property string emptyText
    property string invalidCharactersText
    property string notLongEnoughText
    property string errorString: qsTr("Невалидный пароль")
    property string currentError: helpText
    property string dataText: object ? object.value : ""
    property color primaryColor: KorvainStyle.primaryColor
    property color textColor: KorvainStyle.fontColor
    property color backgroundColor: KorvainStyle.paperColor
    property color labelColor: "darkgray"
    property color errorColor: "red"
    readonly property int textSize: 14
    readonly property int helpSize: 10
    property alias leftPadding: input.leftPadding
    property alias rightPadding: input.rightPadding

    function fail(text) {
        currentError = text
        state = "Error"
        isValid = false
        return false
    }

    // The first failing check names the error.
    function validate() {
        if (object.isEmpty(dataText)) {
            if (object.canEmpty()) {
                currentError = helpText
                isValid = true
                return true
            }
            return fail(emptyText)
        }
        if (!object.isLongEnough(dataText))
            return fail(notLongEnoughText)
        if (!object.isOfGoodSymbols(dataText))
            return fail(invalidCharactersText)
        if (!object.isValid(dataText))
            return fail(errorString)
        currentError = helpText
        isValid = true
        return true
    }

    function save() {
        object.value = dataText
    }

    implicitWidth: 280 * 0.7
    implicitHeight: 60 * 0.7

    onDataTextChanged: {
        if (input.text !== dataText)
            input.text = dataText
    }

    Rectangle {
        anchors.fill: parent
        color: field.backgroundColor
    }

    MouseArea {
        anchors.fill: parent
        onClicked: input.forceActiveFocus()
    }

    Text {
        id: label
        objectName: "label"
        text: field.labelText
        x: 12 * 0.7
        y: (field.height - height) / 2
        font.pixelSize: field.textSize
        color: field.labelColor
    }

    TextInput {
        id: input
        objectName: "input"
        focus: true
        anchors.left: parent.left
        anchors.right: parent.right
        y: 48 * 0.7 - baselineOffset
        leftPadding: 12 * 0.7
        text: field.dataText
        echoMode: TextInput.Password
        font.pixelSize: field.textSize
        color: field.textColor
        selectByMouse: false
        clip: true

        onTextEdited: {
            field.state = "Focused"
            field.isChange = true
            field.currentError = field.helpText
            field.dataText = text
        }

        onActiveFocusChanged: {
            if (activeFocus) {
                if (field.state !== "Error")
                    field.state = "Focused"
            } else if (field.validate()) {
                field.state = field.dataText.length === 0 ? "Inactive" : "Activated"
            }
        }
    }

    Rectangle {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: field.labelColor
    }

    Rectangle {
        id: bar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: line.verticalCenter
        height: 2
        width: 0
        color: field.primaryColor
    }

    Text {
        id: helpLine
        objectName: "helpLine"
        x: 12 * 0.7
        y: field.height + 16 * 0.7 - baselineOffset
        text: field.currentError
        font.pixelSize: field.helpSize
        // Bound here rather than in the states: it changes at once, not after the transition.
        color: field.state === "Error" ? field.errorColor : field.labelColor
        opacity: 0
    }

    state: object && !object.isEmpty() ? "Activated" : "Inactive"

    states: [
        State {
            name: "Inactive"
        },
        State {
            name: "Focused"
            PropertyChanges { target: label; y: 20 * 0.7 - label.baselineOffset; font.pixelSize: field.helpSize; color: field.primaryColor }
            PropertyChanges { target: bar; width: field.width; color: field.primaryColor }
            PropertyChanges { target: helpLine; opacity: 1 }
        },
        State {
            name: "Activated"
            PropertyChanges { target: label; y: 20 * 0.7 - label.baselineOffset; font.pixelSize: field.helpSize }
        },
        State {
            name: "Error"
            PropertyChanges { target: label; y: 20 * 0.7 - label.baselineOffset; font.pixelSize: field.helpSize; color: field.errorColor }
            PropertyChanges { target: bar; width: field.width; color: field.errorColor }
            PropertyChanges { target: helpLine; opacity: 1 }
        }
    ]

    transitions: Transition {
        NumberAnimation { properties: "y,width,opacity,font.pixelSize"; duration: 125 }
    }
}
