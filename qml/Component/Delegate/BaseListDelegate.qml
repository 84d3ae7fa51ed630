import QtQuick 2.12
import "./../"
import "./../../Utils"

// The base of list rows: a tint for selection and hover, a ripple, and the three clicks.
Item {
    id: delegate

    signal clicked
    signal doubleClicked
    signal rightClicked

    property bool isSelect: false
    property bool isEntered: false
    property alias background: tint

    Rectangle {
        id: tint
        objectName: "delegateTint"
        anchors.fill: parent
        color: KorvainStyle.primaryColor
        opacity: delegate.isSelect ? 1.0
                                   : delegate.isEntered ? overlayHover(KorvainStyle.darkTheme) : 0
    }

    RippleMouseArea {
        id: area
        objectName: "delegateMouseArea"
        anchors.fill: parent
        color: KorvainStyle.primaryColor
        overlay: overlayPressed(KorvainStyle.darkTheme)
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        onEntered: delegate.isEntered = true
        onExited: delegate.isEntered = false
        onClicked: {
            if (mouse.button === Qt.RightButton)
                delegate.rightClicked()
            else
                delegate.clicked()
        }
        onDoubleClicked: {
            if (mouse.button === Qt.LeftButton)
                delegate.doubleClicked()
        }
    }
}
