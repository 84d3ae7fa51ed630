import QtQuick 2.12
import "./Entity"

// A circle with a person's two initials.
Rectangle {
    id: avatar
    objectName: "userAvatar"

    property string name
    property bool isBig: false
    readonly property string initials: initialsOf(name)

    // First and last word; a single word gives its first two letters.
    function initialsOf(text) {
        var trimmed = text.trim()
        if (trimmed.length === 0)
            return "NaN"
        if (trimmed.length === 1)
            return trimmed
        var lastBlank = trimmed.search(/\s\S*$/)
        if (lastBlank < 0)
            return trimmed.substring(0, 2).toUpperCase()
        return (trimmed.charAt(0) + trimmed.charAt(lastBlank + 1)).toUpperCase()
    }

    width: isBig ? KorvainStyle.avatar.bigSize : KorvainStyle.avatar.size
    height: width
    radius: width / 2
    color: KorvainStyle.avatar.backgroundColor
    border.width: isBig ? KorvainStyle.avatar.bigBorder : KorvainStyle.avatar.border
    border.color: KorvainStyle.avatar.borderColor

    BoldText {
        objectName: "initials"
        anchors.centerIn: parent
        text: avatar.initials
        font.bold: true
        font.pixelSize: KorvainStyle.avatar.fontPixelSize
        color: KorvainStyle.avatar.fontColor
    }
}
