import QtQuick 2.12
import QtTest 1.2
import QtQuick.Window 2.12
import "qrc:/qml/Utils"

TestCase {
    name: "DeviceInfo"

    MainItem { id: page }

    function test_scale_data() {
        return [
            { tag: "no screen", dpi: 0, scale: 1.0, dp48: 48 },
            { tag: "96", dpi: 96, scale: 1.0, dp48: 48 },
            { tag: "135.0", dpi: 135.0, scale: 1.0, dp48: 48 },
            { tag: "just above 135", dpi: 135.01, scale: 1.5, dp48: 72 },
            { tag: "180.0", dpi: 180.0, scale: 1.5, dp48: 72 },
            { tag: "200", dpi: 200, scale: 2.0, dp48: 96 },
            { tag: "270.0", dpi: 270.0, scale: 2.0, dp48: 96 },
            { tag: "300", dpi: 300, scale: 3.0, dp48: 144 },
            { tag: "360.0", dpi: 360.0, scale: 3.0, dp48: 144 },
            { tag: "540.0", dpi: 540.0, scale: 4.0, dp48: 192 },
            { tag: "above 540", dpi: 540.5, scale: 8.0, dp48: 384 },
        ]
    }

    function test_scale(data) {
        page.deviceInfo.dpi = data.dpi
        compare(page.deviceInfo.dpScale, data.scale)
        compare(page.deviceInfo.spScale, data.scale)
        compare(page.dp(48), data.dp48)
        compare(page.sp(48), data.dp48)
        // Rounded, not truncated.
        compare(page.dp(0.5), Math.round(0.5 * data.scale))
    }

    function test_readsTheScreen() {
        var info = Qt.createQmlObject("import \"qrc:/qml/Utils\"; DeviceInfo {}", page)
        verify(info.dpi > 0)
        fuzzyCompare(info.dpi, Screen.pixelDensity * 25.4, 0.001)
        compare(info.screenWidth, Screen.width)
        fuzzyCompare(info.widthInInches, Screen.width / info.dpi, 0.001)
        fuzzyCompare(info.diameterInInches,
                     Math.sqrt(Math.pow(Screen.width / info.dpi, 2)
                               + Math.pow(Screen.height / info.dpi, 2)), 0.001)
        compare(info.dpScale, info.scaleFor(info.dpi))
        info.destroy()
    }

    function test_overlays_data() {
        return [
            { tag: "enable", name: "overlayEnable", dark: 0, light: 0 },
            { tag: "hover", name: "overlayHover", dark: 0.08, light: 0.04 },
            { tag: "focus", name: "overlayFocus", dark: 0.24, light: 0.12 },
            { tag: "selected", name: "overlaySelected", dark: 0.16, light: 0.08 },
            { tag: "activated", name: "overlayActivated", dark: 0.24, light: 0.12 },
            { tag: "pressed", name: "overlayPressed", dark: 0.32, light: 0.16 },
            { tag: "dragged", name: "overlayDragged", dark: 0.16, light: 0.08 },
        ]
    }

    function test_overlays(data) {
        compare(page[data.name](true), data.dark)
        compare(page[data.name](false), data.light)
    }
}
