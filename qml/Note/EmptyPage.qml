import QtQuick 2.12

// Nothing to show.
Item {}
