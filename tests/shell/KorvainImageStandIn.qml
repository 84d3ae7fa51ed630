import QtQuick 2.0

// Stands in for the shared image component while the resources lack it.
Image {
    property int size: 36
    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
}
