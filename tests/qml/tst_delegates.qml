import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/Utils"
import "qrc:/qml/Component" as K
import "qrc:/qml/Component/Delegate" as KD
import "qrc:/qml/AdminMenu" as AM

TestCase {
    id: test
    name: "Delegates"
    when: windowShown
    // A test case is hidden by default: its items would get no mouse events.
    visible: true

    function colour(name) { return Qt.lighter(name, 1.0).toString() }
    width: 400
    height: 400

    // Components that use dp() and the overlays live inside a page.
    Component {
        id: page
        MainItem {
            width: 400
            height: 400
            property alias check: check
            property alias erase: erase
            property alias userErase: userErase
            property alias search: search
            property alias control: control
            property alias user: user
            KD.OneLineCheckDelegate { id: check; width: 400; text: "Sales"; y: 0 }
            KD.OneLineEraseDelegate { id: erase; width: 400; text: "Sales"; y: 40 }
            KD.UserEraseDelegate { id: userErase; width: 400; firstText: "Anna Petrova"; y: 80 }
            KD.UserDelegate { id: user; width: 400; firstText: "Anna Petrova"; secondText: "anna"; y: 150 }
            K.SearchField { id: search; width: 400; y: 220 }
            AM.ButtonControl { id: control; width: 400; y: 300; text: "Users"
                               image_normal: "qrc:/style/newStyle/pics/administration/users.png"
                               image_select: "qrc:/style/newStyle/pics/administration/group_white.png" }
        }
    }

    SignalSpy { id: selected; signalName: "selected" }
    SignalSpy { id: unselected; signalName: "unselected" }

    function test_checkRowToggles_data() {
        return [
            { tag: "unchecked row", checked: false, selected: 1, unselected: 0 },
            { tag: "checked row", checked: true, selected: 0, unselected: 1 },
        ]
    }

    function test_checkRowToggles(data) {
        var p = createTemporaryObject(page, test)
        p.check.check = data.checked
        selected.target = p.check
        unselected.target = p.check
        selected.clear()
        unselected.clear()
        mouseClick(p.check, 40, p.check.height / 2)
        compare(p.check.check, !data.checked)
        compare(selected.count, data.selected)
        compare(unselected.count, data.unselected)
        compare(findChild(p.check, "rowCheck").checked, !data.checked)
    }

    SignalSpy { id: deleted; signalName: "deleteItem" }

    function test_eraseIcon_data() {
        return [
            { tag: "unselected", isSelect: false, canErase: true, shown: false },
            { tag: "selected", isSelect: true, canErase: true, shown: true },
            { tag: "selected, not erasable", isSelect: true, canErase: false, shown: false },
            { tag: "neither", isSelect: false, canErase: false, shown: false },
        ]
    }

    function test_eraseIcon(data) {
        var p = createTemporaryObject(page, test)
        var rows = [p.erase, p.userErase]
        for (var i = 0; i < rows.length; ++i) {
            var row = rows[i]
            row.isSelect = data.isSelect
            row.canErase = data.canErase
            var icon = findChild(row, "eraseIcon")
            compare(icon.visible, data.shown)
            deleted.target = row
            deleted.clear()
            mouseClick(row, row.width - row.height / 2, row.height / 2)
            compare(deleted.count, data.shown ? 1 : 0)
        }
    }

    SignalSpy { id: filterChanged; signalName: "changedFilter" }

    function test_searchField() {
        var p = createTemporaryObject(page, test)
        filterChanged.target = p.search
        filterChanged.clear()
        var input = findChild(p.search, "searchInput")
        mouseClick(input)
        keyClick("a")
        keyClick("n")
        compare(filterChanged.count, 2)
        compare(filterChanged.signalArguments[1][0], "an")
        p.search.clearFilter()
        compare(input.text, "")
        compare(filterChanged.count, 2)
    }

    SignalSpy { id: clicks; signalName: "clicked" }
    SignalSpy { id: doubleClicks; signalName: "doubleClicked" }
    SignalSpy { id: rightClicks; signalName: "rightClicked" }

    function test_rowClicks_data() {
        return [
            { tag: "left", button: Qt.LeftButton, double: false, clicked: 1, doubled: 0, right: 0 },
            { tag: "right", button: Qt.RightButton, double: false, clicked: 0, doubled: 0, right: 1 },
            { tag: "double", button: Qt.LeftButton, double: true, clicked: 1, doubled: 1, right: 0 },
        ]
    }

    function test_rowClicks(data) {
        var p = createTemporaryObject(page, test)
        var spies = [clicks, doubleClicks, rightClicks]
        for (var i = 0; i < spies.length; ++i) {
            spies[i].target = p.user
            spies[i].clear()
        }
        if (data.double)
            mouseDoubleClickSequence(p.user, 10, 10, data.button)
        else
            mouseClick(p.user, 10, 10, data.button)
        compare(clicks.count, data.clicked)
        compare(doubleClicks.count, data.doubled)
        compare(rightClicks.count, data.right)
    }

    function test_userRowColours_data() {
        return [
            { tag: "plain", isSelect: false, isEditable: true, colour: "#3761AB", tint: 0 },
            { tag: "selected", isSelect: true, isEditable: true, colour: "white", tint: 1 },
            { tag: "not editable", isSelect: false, isEditable: false, colour: "gray", tint: 0 },
        ]
    }

    function test_userRowColours(data) {
        var p = createTemporaryObject(page, test)
        p.user.isSelect = data.isSelect
        p.user.isEditable = data.isEditable
        compare(findChild(p.user, "firstText").color.toString(), colour(data.colour))
        compare(findChild(p.user, "secondText").color.toString(), colour(data.colour))
        compare(findChild(p.user, "delegateTint").opacity, data.tint)
        p.user.showLogin = false
        verify(!findChild(p.user, "secondText").visible)
    }

    SignalSpy { id: controlClicks; signalName: "click" }

    function test_buttonControl() {
        var p = createTemporaryObject(page, test)
        var icon = findChild(p.control, "controlIcon")
        controlClicks.target = p.control
        controlClicks.clear()
        mouseMove(p.control, 100, 10)
        compare(icon.source, p.control.image_select)
        mouseMove(test, 1, 1)
        compare(icon.source, p.control.image_normal)
        mouseClick(p.control, 100, 10)
        compare(controlClicks.count, 1)
        compare(p.control.state, "select")
        compare(icon.source, p.control.image_normal)
        p.control.unSelect()
        compare(p.control.state, "normal")
    }
}
