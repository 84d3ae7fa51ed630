import QtQuick 2.12
import QtQuick.Window 2.12

// The screen's density, turned into the scale of density-independent sizes.
QtObject {
    property real screenWidth: 0
    property real screenHeight: 0
    property real dpi: 0
    property real devicePixelRatio: 1
    property real widthInInches: 0
    property real heightInInches: 0
    property real diameterInInches: 0
    // Follows dpi, so that a test can set a density.
    property real dpScale: scaleFor(dpi)
    property real spScale: dpScale

    function scaleFor(density) {
        // No screen yet reads as 0: the base scale.
        if (density <= 135.0)
            return 1.0
        if (density <= 180.0)
            return 1.5
        if (density <= 270.0)
            return 2.0
        if (density <= 360.0)
            return 3.0
        if (density <= 540.0)
            return 4.0
        return 8.0
    }

    Component.onCompleted: {
        screenWidth = Screen.width
        screenHeight = Screen.height
        dpi = Screen.pixelDensity * 25.4
        devicePixelRatio = Screen.devicePixelRatio
        if (dpi > 0) {
            widthInInches = screenWidth / dpi
            heightInInches = screenHeight / dpi
            diameterInInches = Math.sqrt(widthInInches * widthInInches
                                         + heightInInches * heightInInches)
        }
    }
}
