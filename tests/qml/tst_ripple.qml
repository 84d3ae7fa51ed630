import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/Utils"

TestCase {
    id: test
    name: "Ripple"
    when: windowShown
    // A test case is hidden by default: its items would get no mouse events.
    visible: true
    width: 300
    height: 200

    Component {
        id: surfaceOf
        RippleSurface { width: 120; height: 80; color: "blue"; overlay: 0.3; duration: 20 }
    }
    Component {
        id: areaOf
        RippleMouseArea { width: 120; height: 80 }
    }

    function circles(surface) {
        var found = []
        for (var i = 0; i < surface.children.length; ++i)
            found.push(surface.children[i])
        return found
    }

    function test_tapAndClear() {
        var surface = createTemporaryObject(surfaceOf, test)
        compare(surface.maxRadius, 120)
        surface.tap(30, 40)
        var first = surface.current
        verify(first)
        compare(first.centreX, 30)
        compare(first.centreY, 40)
        compare(first.opacity, 0.3)
        compare(first.color.toString(), Qt.lighter("blue", 1.0).toString())
        // It grows to the larger side.
        tryCompare(first, "size", 120)

        // A second tap replaces the first ripple at once.
        surface.tap(5, 5)
        verify(surface.current !== first)
        wait(0)
        compare(circles(surface).length, 1)

        surface.clear()
        compare(surface.current, null)
        tryCompare(surface.children, "length", 0)
    }

    function test_areaRipplesWherePressed_data() {
        return [ { tag: "at the press", centered: false, x: 20, y: 10 },
                 { tag: "centred", centered: true, x: 60, y: 40 } ]
    }

    function test_areaRipplesWherePressed(data) {
        var area = createTemporaryObject(areaOf, test, { "centered": data.centered })
        mousePress(area, 20, 10)
        var surface = area.children[0]
        verify(surface.current)
        compare(surface.current.centreX, data.x)
        compare(surface.current.centreY, data.y)
        mouseRelease(area, 20, 10)
        compare(surface.current, null)
    }
}
