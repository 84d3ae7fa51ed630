import QtQuick 2.12

// The growing and shrinking of the pop-ups, from and back to (startX, startY).
QtObject {
    id: transitions

    property var popup

    readonly property Transition enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0.8; to: 1.0; duration: popup.duration; easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.1; to: 1.0; duration: popup.duration; easing.type: Easing.OutCubic }
            NumberAnimation { property: "x"; from: popup.startX - popup.width / 2; to: popup.finishX; duration: popup.duration; easing.type: Easing.OutCubic }
            NumberAnimation { property: "y"; from: popup.startY - popup.height / 2; to: popup.finishY; duration: popup.duration; easing.type: Easing.OutCubic }
        }
    }

    readonly property Transition exit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 1.0; to: 0.8; duration: popup.duration; easing.type: Easing.InCubic }
            NumberAnimation { property: "scale"; from: 1.0; to: 0.1; duration: popup.duration; easing.type: Easing.InCubic }
            NumberAnimation { property: "x"; from: popup.finishX; to: popup.startX - popup.width / 2; duration: popup.duration; easing.type: Easing.InCubic }
            NumberAnimation { property: "y"; from: popup.finishY; to: popup.startY - popup.height / 2; duration: popup.duration; easing.type: Easing.InCubic }
        }
    }
}
