import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/Component" as K

TestCase {
    name: "UserAvatar"

    K.UserAvatar { id: avatar }

    function test_initials_data() {
        return [
            { tag: "empty", name: "", initials: "NaN" },
            { tag: "blanks", name: "   \t ", initials: "NaN" },
            { tag: "one character", name: "a", initials: "a" },
            { tag: "one character among blanks", name: "  b ", initials: "b" },
            { tag: "one word", name: "anna", initials: "AN" },
            { tag: "one word among blanks", name: "  anna  ", initials: "AN" },
            { tag: "two words", name: "anna petrova", initials: "AP" },
            { tag: "first and last of three", name: "anna maria petrova", initials: "AP" },
            { tag: "blanks between", name: "anna   \t petrova", initials: "AP" },
            { tag: "cyrillic", name: "анна мария петрова", initials: "АП" },
            { tag: "two letters", name: "x y", initials: "XY" },
        ]
    }

    function test_initials(data) {
        avatar.name = data.name
        compare(avatar.initials, data.initials)
        compare(findChild(avatar, "initials").text, data.initials)
    }

    function test_size() {
        avatar.isBig = false
        compare(avatar.width, 44)
        compare(avatar.border.width, 2)
        avatar.isBig = true
        compare(avatar.width, 53)
        compare(avatar.height, 53)
        compare(avatar.border.width, 3)
    }
}
