import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/Utils"
import "qrc:/qml/Component" as K
import "qrc:/qml/Component/Delegate" as KD

TestCase {
    id: test
    name: "InputField"
    when: windowShown
    // A test case is hidden by default: its items would get no mouse events.
    visible: true
    width: 400
    height: 400

    Component {
        id: fieldOf
        K.InputField {
            labelText: "Title"
            helpText: "help"
            emptyText: "empty"
            errorText: "wrong"
        }
    }
    Component {
        id: areaOf
        K.InputArea {
            labelText: "Memo"
            helpText: "help"
            emptyText: "empty"
            errorText: "wrong"
        }
    }
    Item { id: elsewhere; y: 300; width: 10; height: 10 }

    function test_focus_data() {
        var rows = []
        var cases = [
            { tag: "empty, required", text: "", emptyValidate: true, valid: true,
              state: "EmptyError", help: "empty", star: true },
            { tag: "empty, optional", text: "", emptyValidate: false, valid: true,
              state: "Inactive", help: "help", star: false },
            // Empty is checked first.
            { tag: "empty, required, invalid", text: "", emptyValidate: true, valid: false,
              state: "EmptyError", help: "empty", star: true },
            { tag: "filled, invalid", text: "x", emptyValidate: true, valid: false,
              state: "ValidateError", help: "wrong", star: true },
            { tag: "filled, valid", text: "x", emptyValidate: true, valid: true,
              state: "Inactive", help: "help", star: false },
        ]
        for (var i = 0; i < cases.length; ++i) {
            var f = Object.assign({}, cases[i]); f.tag = "field, " + f.tag; f.component = fieldOf
            var a = Object.assign({}, cases[i]); a.tag = "area, " + a.tag; a.component = areaOf
            rows.push(f, a)
        }
        return rows
    }

    function test_focus(data) {
        var field = createTemporaryObject(data.component, test,
                                          { "text": data.text, "emptyValidate": data.emptyValidate })
        var valid = data.valid
        field.validateFunction = function(text) { return valid }
        compare(field.state, "Inactive")
        field.forceActiveFocus()
        compare(field.state, "Focused")
        elsewhere.forceActiveFocus()
        compare(field.state, data.state)
        compare(findChild(field, "helpLine").text, data.help)
        compare(findChild(field, "label").text.slice(-1) === "*", data.star)
        compare(field.isEmpty(), data.text.length === 0)
    }

    function test_areaGrowsWithItsLines() {
        var area = createTemporaryObject(areaOf, test, { "text": "one" })
        compare(area.height, 64)
        area.text = "one\ntwo\nthree"
        compare(area.lineCount, 3)
        verify(area.height > 64)
        var perLine = (area.height - 64) / 2
        area.text = "one"
        compare(area.height, 64)
        area.text = "one\ntwo"
        compare(area.height, 64 + perLine)
    }

    Component {
        id: rowPage
        MainItem {
            width: 400
            height: 100
            property alias row: row
            KD.OneLineDelegate { id: row; width: 400; text: "Sales" }
        }
    }
    SignalSpy { id: renamed; signalName: "rename" }

    function test_renameInPlace() {
        var page = createTemporaryObject(rowPage, test)
        var row = page.row
        renamed.target = row
        renamed.clear()
        row.state = "Edit"
        var editor = findChild(row, "rowEditor")
        verify(editor)
        verify(editor.activeFocus)
        compare(editor.text, "Sales")
        compare(editor.maximumLength, 20)
        verify(!findChild(row, "rowName").visible)
        verify(!row.background.visible)
        editor.selectAll()
        keyClick("Q")
        keyClick(Qt.Key_Return)
        compare(renamed.count, 1)
        compare(renamed.signalArguments[0][0], "Q")
        elsewhere.forceActiveFocus()
        compare(row.state, "Normal")
        verify(findChild(row, "rowName").visible)
    }

    SignalSpy { id: menuOpened; signalName: "opened" }
    SignalSpy { id: menuClosed; signalName: "closed" }

    function openMenuOf(field) {
        var menu = findChild(field, "editMenu")
        menuOpened.target = menu
        menuOpened.clear()
        mouseClick(field, 20, field.height / 2, Qt.RightButton)
        if (menuOpened.count === 0)
            menuOpened.wait()
        return menu
    }

    function pick(menu, index) {
        menuClosed.target = menu
        menuClosed.clear()
        mouseClick(menu.itemAt(index))
        menuClosed.wait()
    }

    // The menu's items, and cut and copy acting on the selection made before it opened.
    function test_editMenu_data() {
        return [ { tag: "field", component: fieldOf }, { tag: "area", component: areaOf } ]
    }

    function test_editMenu(data) {
        var source = createTemporaryObject(data.component, test, { "text": "alpha beta" })
        var target = createTemporaryObject(data.component, test, { "y": 150 })
        var menu = openMenuOf(source)
        var texts = []
        for (var i = 0; i < menu.count; ++i)
            texts.push(menu.itemAt(i).text === undefined ? "-" : menu.itemAt(i).text)
        compare(texts, ["Отменить", "Выделить все", "Очистить", "-", "Вырезать", "Копировать",
                        "Вставить"])
        menu.close()

        source.select(6, 10)
        menu = openMenuOf(source)
        source.select(0, 0)
        pick(menu, 5)
        menu = openMenuOf(target)
        pick(menu, 6)
        compare(target.text, "beta")

        source.select(0, 6)
        menu = openMenuOf(source)
        pick(menu, 4)
        compare(source.text, "beta")

        menu = openMenuOf(source)
        pick(menu, 1)
        compare(source.selectedText, "beta")
        menu = openMenuOf(source)
        pick(menu, 2)
        compare(source.text, "")
    }
}
