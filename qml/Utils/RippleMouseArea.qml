import QtQuick 2.12

// A mouse area that ripples where it is pressed.
MouseArea {
    id: area

    property bool centered: false
    property MouseArea mouseArea: area
    property alias overlay: surface.overlay
    property alias color: surface.color
    property alias maxRadius: surface.maxRadius
    property alias minRadius: surface.minRadius

    clip: true

    RippleSurface {
        id: surface
        anchors.fill: parent
    }

    onPressed: surface.tap(centered ? width / 2 : mouse.x, centered ? height / 2 : mouse.y)
    onReleased: surface.clear()
    onCanceled: surface.clear()
}
