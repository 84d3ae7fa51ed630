import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import "./../Component"
import "./../Utils"

// The frame of every editing dialog: its pages, "Сохранить", the Director's messages, and the
// close that follows a save the server has confirmed.
MainItem {
    id: dialog

    signal closePage
    property alias content: swipe.contentData
    property alias swipe: swipe
    property alias closeTimer: closeTimer
    property alias okPopup: okPopup
    property alias errorPopup: errorPopup
    // Requests issued by a save and not yet answered.
    property bool waiting: false
    // What create() or change() returns when the pages held nothing the server needs to hear:
    // no reply will come, so the save is answered here.
    readonly property string nothingToSend: "nothingToSend"

    // Supplied by the concrete dialog: true when it issued its requests, false when it refused,
    // nothingToSend when there was nothing to send.
    function create() {
        return false
    }
    function change() {
        return false
    }

    function objectclear() {
        swipe.currentIndex = 0
        for (var i = 0; i < swipe.count; ++i) {
            var page = swipe.itemAt(i)
            if (page && page.clear)
                page.clear()
        }
    }

    function isChange() {
        for (var i = 0; i < swipe.count; ++i) {
            var page = swipe.itemAt(i)
            if (page && page.isChange)
                return true
        }
        return false
    }

    function showOk(message) {
        if (message !== undefined)
            okPopup.message = message
        okPopup.open()
    }

    function showError(message) {
        if (message !== undefined)
            errorPopup.message = message
        errorPopup.open()
    }

    function save() {
        saveButton.forceActiveFocus()
        if (waiting || closeTimer.running)
            return
        // Asked before the pages write what was typed into the objects: without a connection
        // it stays in the pages, to be saved again.
        if (!Director.canSend())
            return
        var issued = isCreate ? dialog.create() : dialog.change()
        if (issued === nothingToSend) {
            showOk(qsTr("Нет изменений для сохранения"))
            closeTimer.start()
            return
        }
        if (!issued)
            return
        waiting = true
    }

    Rectangle {
        anchors.fill: parent
        color: KorvainStyle.paperColor
    }

    Controls.SwipeView {
        id: swipe
        objectName: "dialogPages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: saveButton.top
        anchors.bottomMargin: 24
        clip: true
        currentIndex: indicator.currentIndex
    }

    PageIndicator {
        id: indicator
        anchors.bottom: swipe.bottom
        anchors.horizontalCenter: swipe.horizontalCenter
        count: swipe.count
        currentIndex: swipe.currentIndex
        visible: count > 1
    }

    ActionButton {
        id: saveButton
        objectName: "saveButton"
        width: 104
        height: 32
        font.pixelSize: 14
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: dp(24)
        text: qsTr("Сохранить")
        enabled: dialog.isChange()
        onClicked: dialog.save()
    }

    OkPopup {
        id: okPopup
        objectName: "okPopup"
    }

    ErrorPopup {
        id: errorPopup
        objectName: "errorPopup"
    }

    // Runs only once the server confirmed a save; an error stops it.
    Timer {
        id: closeTimer
        interval: 1500
        onTriggered: dialog.closePage()
    }

    Connections {
        target: Director
        function onOkMessage(message) {
            if (dialog.waiting) {
                dialog.waiting = false
                closeTimer.start()
            }
            dialog.showOk(message)
        }
        function onErrorMessage(message) {
            dialog.waiting = false
            closeTimer.stop()
            dialog.showError(message)
        }
    }
}
