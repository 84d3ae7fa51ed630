import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/Utils"
import "qrc:/qml/Component" as K
import "qrc:/qml/Component/Button" as KB
import "qrc:/qml/ItemDialog" as D

TestCase {
    id: test
    name: "Buttons"
    when: windowShown
    // A test case is hidden by default: its items would get no mouse events.
    visible: true
    width: 400
    height: 300

    function colour(name) { return Qt.lighter(name, 1.0).toString() }

    Component { id: base; KB.BaseButton { x: 100; y: 100; text: "Save me" } }
    Component { id: action; D.ActionButton { x: 100; y: 100; text: "Save me" } }
    Component { id: textButton; KB.TextButton { x: 100; y: 100; text: "Save me"; color: "green" } }

    function labelOf(button) {
        for (var i = 0; i < button.children.length; ++i)
            if (button.children[i].text !== undefined)
                return button.children[i]
        return null
    }

    function test_label_data() {
        return [
            { tag: "base", component: base, text: "SAVE ME", radius: 0 },
            { tag: "action keeps its case", component: action, text: "Save me", radius: 12 },
            { tag: "text button", component: textButton, text: "SAVE ME", radius: 0 },
        ]
    }

    function test_label(data) {
        var button = createTemporaryObject(data.component, test)
        compare(labelOf(button).text, data.text)
        compare(button.radius, data.radius)
        compare(button.implicitWidth, labelOf(button).implicitWidth + 32)
        compare(button.implicitHeight, 36)
    }

    function test_actionColours() {
        var button = createTemporaryObject(action, test)
        compare(button.__background.color.toString(), colour("#3761AB"))
        compare(labelOf(button).color.toString(), colour("white"))
        compare(button.__background.border.color.toString(), colour("transparent"))
        button.enabled = false
        compare(button.__background.color.toString(), colour("gray"))
    }

    function test_textButtonHasNoBackground() {
        var button = createTemporaryObject(textButton, test)
        verify(!button.__background.visible)
        compare(labelOf(button).color.toString(), colour("green"))
    }

    SignalSpy { id: clicks; signalName: "clicked" }

    // A small button still takes clicks over 48 x 48 px around its centre.
    function test_smallButtonsTakeA48pxArea_data() {
        return [
            { tag: "centre", dx: 0, dy: 0, clicked: 1 },
            { tag: "inside the area, outside the button", dx: 20, dy: -20, clicked: 1 },
            { tag: "outside the area", dx: 30, dy: 0, clicked: 0 },
        ]
    }

    function test_smallButtonsTakeA48pxArea(data) {
        var button = createTemporaryObject(base, test, { "width": 20, "height": 20 })
        clicks.target = button
        clicks.clear()
        mouseClick(button, 10 + data.dx, 10 + data.dy)
        compare(clicks.count, data.clicked)
        button.enabled = false
        mouseClick(button, 10, 10)
        compare(clicks.count, data.clicked)
    }

    Component {
        id: boxes
        MainItem {
            width: 400
            height: 200
            property alias box: box
            property alias simple: simple
            K.CheckBox { id: box; text: "Admin" }
            K.SimpleCheckBox { id: simple; y: 100 }
        }
    }

    function test_checkBoxPictures_data() {
        var form = "qrc:/style/newStyle/pics/form/"
        return [
            { tag: "checked", checked: true, enabled: true, picture: form + "cb_checked.png", opacity: 1.0 },
            { tag: "checked, disabled", checked: true, enabled: false, picture: form + "cb-checked-disabled.png", opacity: 0.3 },
            { tag: "unchecked", checked: false, enabled: true, picture: form + "cb-disabled.png", opacity: 1.0 },
            { tag: "unchecked, disabled", checked: false, enabled: false, picture: form + "cb-disabled.png", opacity: 0.3 },
        ]
    }

    function test_checkBoxPictures(data) {
        var page = createTemporaryObject(boxes, test)
        page.box.checked = data.checked
        page.box.enabled = data.enabled
        var indicator = findChild(page.box, "checkIndicator")
        compare(indicator.source.toString(), data.picture)
        compare(indicator.status, Image.Ready)
        compare(findChild(page.box, "checkText").opacity, data.opacity)

        page.simple.checked = data.checked
        compare(findChild(page.simple, "checkIndicator").source.toString(),
                data.checked ? "qrc:/style/newStyle/pics/form/cb_checked.png"
                             : "qrc:/style/newStyle/pics/form/cb-disabled.png")
    }

    function test_checkBoxLayout_data() {
        return [ { tag: "text below", isBottom: true, width: 60, height: 38 },
                 { tag: "text beside", isBottom: false, width: 96, height: 20 } ]
    }

    function test_checkBoxLayout(data) {
        var page = createTemporaryObject(boxes, test)
        page.box.isBottom = data.isBottom
        compare(page.box.width, data.width)
        compare(page.box.height, data.height)
        var indicator = findChild(page.box, "checkIndicator")
        var text = findChild(page.box, "checkText")
        if (data.isBottom) {
            compare(indicator.x, (data.width - indicator.width) / 2)
            compare(indicator.y, 0)
            compare(text.horizontalAlignment, Text.AlignHCenter)
        } else {
            compare(indicator.x, 0)
            compare(text.leftPadding, indicator.width + 8)
        }
    }

    // Every picture the style names is among the resources.
    Image { id: probe }

    function test_stylePicturesExist_data() {
        var names = ["add", "add_disable", "add_user", "add_user_disable", "add_group",
                     "add_group_disable", "folder", "folder_white", "folder_gray", "group",
                     "group_white", "group_gray", "erase", "erase_white", "ou", "users"]
        var rows = names.map(function(n) { return { tag: n, source: K.KorvainStyle.icon[n] } })
        rows.push({ tag: "search", source: "qrc:/style/newStyle/pics/administration/search.png" })
        rows.push({ tag: "checked", source: K.KorvainStyle.checkBoxEnabled })
        rows.push({ tag: "unchecked", source: K.KorvainStyle.checkBoxDisabled })
        rows.push({ tag: "checked, disabled", source: K.KorvainStyle.checkBoxCheckedDisabled })
        return rows
    }

    function test_stylePicturesExist(data) {
        verify(data.source.indexOf("qrc:/style/newStyle/pics/") === 0, data.source)
        probe.source = data.source
        compare(probe.status, Image.Ready)
        probe.source = ""
    }
}
