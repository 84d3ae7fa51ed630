import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/Component" as K

TestCase {
    id: test
    name: "PasswordField"
    when: windowShown
    // A test case is hidden by default: its items would get no mouse events.
    visible: true
    width: 400
    height: 300

    // The password value type of the application, from a C++ object; it may not be empty.
    Component {
        id: ownerField
        K.PasswordField {
            object: owner.password
            helpText: "At least 8 characters"
            emptyText: "Enter a password"
            notLongEnoughText: "Too short"
            invalidCharactersText: "Bad characters"
        }
    }

    // Passes the first checks and fails only the last one, or allows an empty text.
    Component {
        id: stub
        QtObject {
            property string value
            property bool emptyAllowed: true
            function canEmpty() { return emptyAllowed }
            function isEmpty(text) { return (text === undefined ? value : text).length === 0 }
            function isLongEnough(text) { return true }
            function isOfGoodSymbols(text) { return true }
            function isValid(text) { return false }
        }
    }
    Component {
        id: stubField
        K.PasswordField {
            helpText: "help"
            emptyText: "empty"
        }
    }

    function test_validate_data() {
        return [
            { tag: "empty", text: "", valid: false, error: "Enter a password" },
            { tag: "short, allowed symbols", text: "abcde", valid: false, error: "Too short" },
            // Length is checked before symbols.
            { tag: "short, forbidden symbol", text: "ab€", valid: false, error: "Too short" },
            { tag: "long, forbidden symbol", text: "abcdefgh €", valid: false, error: "Bad characters" },
            { tag: "good", text: "abcdefgh1!", valid: true, error: "At least 8 characters" },
        ]
    }

    function test_validate(data) {
        owner.reset()
        var field = createTemporaryObject(ownerField, test)
        field.dataText = data.text
        compare(field.validate(), data.valid)
        compare(field.isValid, data.valid)
        compare(field.currentError, data.error)
        compare(findChild(field, "helpLine").text, data.error)
        compare(field.state === "Error", !data.valid)
    }

    function test_lastCheckAndEmptyAllowed_data() {
        return [
            { tag: "refused by isValid", text: "x", emptyAllowed: false, valid: false,
              error: "Невалидный пароль" },
            { tag: "empty allowed", text: "", emptyAllowed: true, valid: true, error: "help" },
        ]
    }

    function test_lastCheckAndEmptyAllowed(data) {
        var value = createTemporaryObject(stub, test, { "emptyAllowed": data.emptyAllowed })
        var field = createTemporaryObject(stubField, test, { "object": value })
        field.dataText = data.text
        compare(field.validate(), data.valid)
        compare(field.currentError, data.error)
    }

    // A click anywhere focuses the input; leaving always validates; save() reaches C++.
    function test_typeLeaveSave() {
        owner.reset()
        var field = createTemporaryObject(ownerField, test)
        compare(field.state, "Inactive")
        mouseClick(field, field.width - 4, 4)
        var input = findChild(field, "input")
        verify(input.activeFocus)
        compare(input.selectByMouse, false)
        var typed = "abc"
        for (var i = 0; i < typed.length; ++i)
            keyClick(typed.charAt(i))
        compare(field.dataText, "abc")
        verify(field.isChange)
        // Not yet a password the field accepts: the help shows under it.
        var help = findChild(field, "helpLine")
        tryCompare(help, "opacity", 1)
        input.focus = false
        compare(field.state, "Error")
        compare(field.currentError, "Too short")

        mouseClick(field, 4, 4)
        typed = "defgh1"
        for (i = 0; i < typed.length; ++i)
            keyClick(typed.charAt(i))
        compare(field.currentError, "At least 8 characters")
        // Accepted while still being typed: the help stays as long as the field has the focus,
        // and goes once it is left.
        verify(input.activeFocus)
        compare(field.state, "Focused")
        // Once the field has settled: the help fades in and out over a short transition.
        tryVerify(function() { return !field.transitions[0].running })
        compare(help.opacity, 1)
        compare(help.text, "At least 8 characters")
        input.focus = false
        compare(field.state, "Activated")
        tryCompare(help, "opacity", 0)
        field.save()
        compare(owner.passwordText(), "abcdefgh1")
    }
}
