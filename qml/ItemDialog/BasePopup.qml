import QtQuick 2.12
import QtQuick.Controls 2.12
import "./../Component"
import "./../Component/Label"

// A modal dialog with a title, the page's content and accept and reject buttons.
Popup {
    id: popup

    property int duration: 225
    property real startX: parent ? parent.width / 2 : 0
    property real startY: parent ? parent.height / 2 : 0
    property real finishX: parent ? (parent.width - width) / 2 : 0
    property real finishY: parent ? (parent.height - height) / 2 : 0
    property string acceptButtonName: qsTr("Ok")
    property string rejectButtonName: qsTr("Отмена")
    property int buttonMargin: 32
    property bool acceptButtonEnabled: true
    property bool acceptButtonVisible: true
    property string title: qsTr("Title")
    // Only between the end of the opening and the start of the closing: a second click of a
    // double click lands while the dialog already closes.
    property bool buttonsActive: false
    default property alias content: body.data

    signal accepted
    signal rejected

    function accept() {
        accepted()
        close()
    }
    function reject() {
        rejected()
        close()
    }

    width: 400
    height: 440
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    x: finishX
    y: finishY

    readonly property PopupTransitions __transitions: PopupTransitions { popup: popup }
    enter: __transitions.enter
    exit: __transitions.exit

    onAboutToShow: buttonsActive = false
    onOpened: buttonsActive = true
    onAboutToHide: buttonsActive = false

    // Set explicitly: the default property above feeds the body, not these.
    contentItem: Item {
        Item {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 48

            DialogCaptionLabel {
                objectName: "popupTitle"
                anchors.centerIn: parent
                text: popup.title
            }
        }

        Item {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: footer.top
        }

        Item {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 40

            ActionButton {
                objectName: "acceptButton"
                anchors.left: parent.left
                anchors.leftMargin: popup.buttonMargin * 2
                anchors.right: parent.horizontalCenter
                anchors.rightMargin: popup.buttonMargin
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                font.pixelSize: 14
                text: popup.acceptButtonName
                visible: popup.acceptButtonVisible
                enabled: popup.buttonsActive && popup.acceptButtonEnabled
                onClicked: popup.accept()
            }

            ActionButton {
                objectName: "rejectButton"
                anchors.left: parent.horizontalCenter
                anchors.leftMargin: popup.buttonMargin
                anchors.right: parent.right
                anchors.rightMargin: popup.buttonMargin * 2
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                font.pixelSize: 14
                text: popup.rejectButtonName
                enabled: popup.buttonsActive
                onClicked: popup.reject()
            }
        }
    }
}
