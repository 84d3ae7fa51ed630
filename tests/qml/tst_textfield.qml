import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/Component" as K

TestCase {
    id: test
    name: "TextField"
    when: windowShown
    // A test case is hidden by default: its items would get no mouse events.
    visible: true

    function colour(name) { return Qt.lighter(name, 1.0).toString() }
    width: 400
    height: 300

    // A value object that records which of its checks the field asked.
    Component {
        id: valueType
        QtObject {
            property string value
            property bool emptyAllowed: false
            property bool valid: true
            property var asked: []
            function canEmpty() { asked.push("canEmpty"); return emptyAllowed }
            function isEmpty(text) {
                if (text === undefined)
                    return value.length === 0
                asked.push("isEmpty")
                return text.length === 0
            }
            function isValid(text) { asked.push("isValid"); return valid }
        }
    }

    Component {
        id: fieldOf
        K.TextField {
            labelText: "Name"
            helpText: "Your name"
            errorText: "Not a name"
            emptyText: "Fill it in"
        }
    }

    Rectangle {
        id: other
        objectName: "other"
        y: 200
        width: 50
        height: 20
        focus: false
    }

    function makeField(objectValues) {
        var value = createTemporaryObject(valueType, test, objectValues)
        return createTemporaryObject(fieldOf, test, { "object": value })
    }

    function helpOf(field) { return findChild(field, "helpLine") }

    function test_validate_data() {
        return [
            { tag: "empty where allowed", text: "", emptyAllowed: true, valid: false,
              result: true, state: "Inactive", help: "Your name", asked: ["isEmpty", "canEmpty"] },
            { tag: "empty where not allowed", text: "", emptyAllowed: false, valid: true,
              result: false, state: "Error", help: "Fill it in", asked: ["isEmpty", "canEmpty"] },
            { tag: "invalid", text: "x", emptyAllowed: true, valid: false,
              result: false, state: "Error", help: "Not a name", asked: ["isEmpty", "isValid"] },
            { tag: "valid", text: "Anna", emptyAllowed: false, valid: true,
              result: true, state: "Activated", help: "Your name", asked: ["isEmpty", "isValid"] },
        ]
    }

    function test_validate(data) {
        var field = makeField({ "value": data.text, "emptyAllowed": data.emptyAllowed,
                                "valid": data.valid })
        field.object.asked = []
        compare(field.validate(), data.result)
        compare(field.isValid, data.result)
        compare(field.object.asked, data.asked)
        compare(helpOf(field).text, data.help)
        compare(field.state, data.state)
        if (data.state === "Error")
            compare(helpOf(field).color.toString(), colour("red"))
    }

    function test_firstState_data() {
        return [ { tag: "empty", text: "", state: "Inactive" },
                 { tag: "filled", text: "Anna", state: "Activated" } ]
    }

    function test_firstState(data) {
        compare(makeField({ "value": data.text }).state, data.state)
    }

    // Typing, then leaving the field: the edit is taken and checked on the way out.
    function test_editAndLeave_data() {
        return [
            { tag: "cleared where not allowed", keys: [Qt.Key_Backspace, Qt.Key_Backspace], typed: "",
              emptyAllowed: false, validateOnFocusChange: true, state: "Error", help: "Fill it in" },
            { tag: "cleared where allowed", keys: [Qt.Key_Backspace, Qt.Key_Backspace], typed: "",
              emptyAllowed: true, validateOnFocusChange: true, state: "Inactive", help: "Your name" },
            { tag: "typed", keys: [Qt.Key_Z], typed: "abz",
              emptyAllowed: false, validateOnFocusChange: true, state: "Activated", help: "Your name" },
            { tag: "cleared without checks", keys: [Qt.Key_Backspace, Qt.Key_Backspace], typed: "",
              emptyAllowed: false, validateOnFocusChange: false, state: "Inactive", help: "Your name" },
        ]
    }

    function test_editAndLeave(data) {
        var field = makeField({ "value": "ab", "emptyAllowed": data.emptyAllowed })
        field.validateOnFocusChange = data.validateOnFocusChange
        var input = findChild(field, "input")
        mouseClick(input)
        verify(input.activeFocus)
        compare(field.state, "Focused")
        input.cursorPosition = 2
        for (var i = 0; i < data.keys.length; ++i)
            keyClick(data.keys[i])
        compare(field.isChange, true)
        compare(field.dataText, data.typed)
        compare(field.state, "Focused")
        // Nothing is written before save().
        compare(field.object.value, "ab")

        other.forceActiveFocus()
        compare(field.state, data.state)
        compare(helpOf(field).text, data.help)
    }

    // An error stays shown when the field takes the focus again; the next edit clears it.
    function test_errorSurvivesRefocus() {
        var field = makeField({ "value": "", "emptyAllowed": false })
        verify(!field.validate())
        var input = findChild(field, "input")
        mouseClick(input)
        compare(field.state, "Error")
        keyClick(Qt.Key_A)
        compare(field.state, "Focused")
        compare(helpOf(field).text, "Your name")
    }

    // As a page writes it: the field's object is the C++ object's value-type property.
    Component {
        id: nameField
        K.TextField { object: owner.name }
    }
    Component {
        id: emailField
        K.TextField { object: owner.email }
    }

    function test_saveReachesTheCppObject_data() {
        return [ { tag: "not-empty string", field: nameField, read: "nameText", old: "Anna",
                   typed: "Boris" },
                 { tag: "e-mail", field: emailField, read: "emailText", old: "anna@example.org",
                   typed: "b@example.org" } ]
    }

    function test_saveReachesTheCppObject(data) {
        owner.reset()
        var field = createTemporaryObject(data.field, test)
        compare(field.dataText, data.old)
        var input = findChild(field, "input")
        mouseClick(input)
        input.selectAll()
        for (var i = 0; i < data.typed.length; ++i)
            keyClick(data.typed.charAt(i))
        compare(field.dataText, data.typed)
        verify(field.validate())
        // Typing alone changes nothing in C++.
        compare(owner[data.read](), data.old)
        field.save()
        compare(owner[data.read](), data.typed)
    }
}
