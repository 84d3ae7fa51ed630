import QtQuick 2.12

// The root of every full-window QML screen: density-independent sizes and overlay opacities.
Item {
    readonly property DeviceInfo deviceInfo: DeviceInfo {}

    function dp(value) {
        return Math.round(value * deviceInfo.dpScale)
    }
    function sp(value) {
        return Math.round(value * deviceInfo.spScale)
    }

    function overlayEnable(dark) {
        return 0
    }
    function overlayHover(dark) {
        return dark ? 0.08 : 0.04
    }
    function overlayFocus(dark) {
        return dark ? 0.24 : 0.12
    }
    function overlaySelected(dark) {
        return dark ? 0.16 : 0.08
    }
    function overlayActivated(dark) {
        return dark ? 0.24 : 0.12
    }
    function overlayPressed(dark) {
        return dark ? 0.32 : 0.16
    }
    function overlayDragged(dark) {
        return dark ? 0.16 : 0.08
    }
}
