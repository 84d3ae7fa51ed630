import QtQuick 2.12

// A button that is only its label.
BaseButton {
    property color color: "black"

    mainColor: color
    textColor: color
    __background.visible: false
    __interactiveColor: mainColor
}
