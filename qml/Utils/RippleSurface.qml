import QtQuick 2.12

// Press feedback: a circle that grows from the touch point and fades out on release.
Item {
    id: surface

    property color color: "black"
    property real minRadius: 24
    property real maxRadius: Math.max(width, height)
    property real overlay: 0.4
    property int duration: 200
    property Item current: null

    function tap(x, y) {
        if (current)
            current.destroy()
        current = ripple.createObject(surface, {"centreX": x, "centreY": y})
    }

    function clear() {
        if (current) {
            current.fade()
            current = null
        }
    }

    Component {
        id: ripple
        Rectangle {
            id: circle
            property real centreX
            property real centreY
            property real size: surface.minRadius

            x: centreX - size
            y: centreY - size
            width: size * 2
            height: size * 2
            radius: size
            color: surface.color
            opacity: surface.overlay

            function fade() {
                grow.stop()
                fading.start()
            }

            NumberAnimation on size {
                id: grow
                from: surface.minRadius
                to: surface.maxRadius
                duration: surface.duration
                easing.type: Easing.OutQuad
            }
            NumberAnimation {
                id: fading
                target: circle
                property: "opacity"
                to: 0
                duration: surface.duration
                easing.type: Easing.OutQuad
                onFinished: circle.destroy()
            }
        }
    }
}
