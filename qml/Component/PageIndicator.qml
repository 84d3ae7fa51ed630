import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// Dots for the pages of a swipe view; a dot can be clicked.
Controls.PageIndicator {
    id: indicator

    interactive: true
    spacing: 16

    delegate: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        radius: width / 2
        color: KorvainStyle.primaryColor

        Rectangle {
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: width / 2
            color: KorvainStyle.primaryColorText
        }
        Rectangle {
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: width / 2
            color: KorvainStyle.primaryColor
            opacity: index === indicator.currentIndex ? 1.0 : pressed ? 0.7 : 0
            Behavior on opacity { OpacityAnimator { duration: 125 } }
        }
    }
}
