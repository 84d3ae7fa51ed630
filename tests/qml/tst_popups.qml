import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/ItemDialog" as D

TestCase {
    id: test
    name: "Popups"
    when: windowShown
    // A test case is hidden by default: its items would get no mouse events.
    visible: true

    function colour(name) { return Qt.lighter(name, 1.0).toString() }
    width: 800
    height: 600

    Component { id: okPopup; D.OkPopup { message: "Saved" } }
    Component { id: errorPopup; D.ErrorPopup { message: "Failed" } }
    Component { id: basePopup; D.BasePopup { title: "Dialog" } }

    SignalSpy { id: opened; signalName: "opened" }
    SignalSpy { id: closed; signalName: "closed" }

    function openAndWait(component) {
        var popup = createTemporaryObject(component, test)
        opened.clear()
        closed.clear()
        opened.target = popup
        closed.target = popup
        popup.open()
        opened.wait()
        verify(popup.opened)
        return popup
    }

    // Its close timer is the seam: started when the opening has finished, never waited on here.
    function test_okPopupClosesItself() {
        var popup = createTemporaryObject(okPopup, test)
        compare(popup.closeTimer.interval, 400)
        compare(popup.closeTimer.repeat, false)
        opened.target = popup
        closed.target = popup
        opened.clear()
        closed.clear()
        popup.open()
        verify(!popup.closeTimer.running)
        opened.wait()
        verify(popup.closeTimer.running)
        verify(popup.visible)
        popup.closeTimer.triggered()
        closed.wait()
        verify(!popup.visible)
        verify(!popup.closeTimer.running)
    }

    // Closed early by the user: the timer goes with it and cannot close a later opening early.
    function test_okPopupTimerStopsOnEarlyClose() {
        var popup = openAndWait(okPopup)
        keyClick(Qt.Key_Escape)
        closed.wait()
        verify(!popup.closeTimer.running)
    }

    function test_closing_data() {
        return [
            { tag: "ok, Escape", popup: okPopup, how: "escape" },
            { tag: "ok, press outside", popup: okPopup, how: "outside" },
            { tag: "error, Escape", popup: errorPopup, how: "escape" },
            { tag: "error, press outside", popup: errorPopup, how: "outside" },
            { tag: "error, Close button", popup: errorPopup, how: "button" },
            { tag: "dialog, Escape", popup: basePopup, how: "escape" },
            { tag: "dialog, press outside", popup: basePopup, how: "outside" },
        ]
    }

    function test_closing(data) {
        var popup = openAndWait(data.popup)
        if (data.how === "escape")
            keyClick(Qt.Key_Escape)
        else if (data.how === "outside")
            mouseClick(test, 2, 2)
        else
            mouseClick(findChild(popup, "closeButton"))
        closed.wait()
        verify(!popup.visible)
    }

    // An error stays open by itself: it has no timer, and clicks inside leave it open.
    function test_errorPopupStays() {
        var popup = openAndWait(errorPopup)
        var message = findChild(popup, "popupMessage")
        compare(message.text, "Failed")
        compare(message.color.toString(), colour("red"))
        mouseClick(message)
        wait(0)
        verify(popup.visible)
        compare(closed.count, 0)
    }

    function test_sizes_data() {
        return [
            { tag: "ok", popup: okPopup, width: 400, height: 120 },
            { tag: "error", popup: errorPopup, width: 400, height: 160 },
            { tag: "dialog", popup: basePopup, width: 400, height: 440 },
        ]
    }

    function test_sizes(data) {
        var popup = createTemporaryObject(data.popup, test)
        compare(popup.width, data.width)
        compare(popup.height, data.height)
    }

    SignalSpy { id: accepted; signalName: "accepted" }
    SignalSpy { id: rejected; signalName: "rejected" }

    function test_dialogButtons_data() {
        return [
            { tag: "accept, clicked", button: "acceptButton", double: false, accepted: 1, rejected: 0 },
            { tag: "accept, double-clicked", button: "acceptButton", double: true, accepted: 1, rejected: 0 },
            { tag: "reject, clicked", button: "rejectButton", double: false, accepted: 0, rejected: 1 },
            { tag: "reject, double-clicked", button: "rejectButton", double: true, accepted: 0, rejected: 1 },
        ]
    }

    function test_dialogButtons(data) {
        var popup = openAndWait(basePopup)
        accepted.target = popup
        rejected.target = popup
        accepted.clear()
        rejected.clear()
        var button = findChild(popup, data.button)
        verify(button.enabled)
        if (data.double)
            mouseDoubleClickSequence(button)
        else
            mouseClick(button)
        closed.wait()
        compare(accepted.count, data.accepted)
        compare(rejected.count, data.rejected)
    }

    // The buttons wait for the opening to finish.
    function test_dialogButtonsDisabledWhileOpening() {
        var popup = createTemporaryObject(basePopup, test)
        opened.target = popup
        opened.clear()
        popup.open()
        verify(!findChild(popup, "acceptButton").enabled)
        verify(!findChild(popup, "rejectButton").enabled)
        opened.wait()
        verify(findChild(popup, "acceptButton").enabled)
        popup.acceptButtonEnabled = false
        verify(!findChild(popup, "acceptButton").enabled)
        verify(findChild(popup, "rejectButton").enabled)
    }
}
