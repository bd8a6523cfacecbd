import Tovik.Kit
import QtQuick
import Qt5Compat.GraphicalEffects

// The platform's ultra-thin material: what lies behind the item, blurred, clipped to a rounded
// rectangle of `radius`, under a thin wash of the scheme's material tint. `behind` is the item
// whose content shows through; it must not contain this one (a sibling layer, not an ancestor).
// The blur follows the item wherever it moves or scales, on every animated frame, and exists
// only while the item is visible; without effects (or without `behind`) only the wash remains.
// Children are drawn between the blur and the wash: what lies behind a translucent material and
// shows through it (the blur itself is opaque, so it would hide anything put under the item).
Item {
    id: material
    default property alias seenThrough: seenThroughLayer.data

    property Item behind: null
    property real radius: 0
    property real blurRadius: 28
    property color tint: Theme.dark ? Qt.rgba(0.11, 0.11, 0.12, 0.45) : Qt.rgba(1, 1, 1, 0.4)
    readonly property bool blurs: visible && behind !== null && width > 0 && height > 0
    // The part of `behind` under the item, in `behind`'s coordinates.
    property rect region: Qt.rect(0, 0, 0, 0)

    function follow() {
        if (!blurs)
            return
        const r = material.mapToItem(behind, 0, 0, width, height)
        if (r !== region)
            region = r
    }
    onBlursChanged: follow()
    onWidthChanged: follow()
    onHeightChanged: follow()
    Connections {
        target: material.blurs ? material.Window.window : null
        function onAfterAnimating() { material.follow() }
    }

    // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so
    // this file's components read its ids through their context, which qmllint calls unqualified.
    // qmllint disable unqualified
    Loader {
        id: blur
        objectName: "materialBlur"
        anchors.fill: parent
        active: material.blurs
        sourceComponent: Item {
            // The capture of what lies behind, every blur level and the combining pass run at
            // half the item's resolution (a quarter of the pixels), drawn scaled up: a blur this
            // wide loses nothing by it, and a full-window backdrop costs a quarter per frame.
            Item {
                id: reduced
                width: Math.ceil(material.width / 2)
                height: Math.ceil(material.height / 2)
                transformOrigin: Item.TopLeft
                scale: 2
                // Square corners need no mask.
                visible: material.radius <= 0
                ShaderEffectSource {
                    id: capture
                    anchors.fill: parent
                    sourceItem: material.behind
                    sourceRect: material.region
                    live: true
                    visible: false
                }
                FastBlur {
                    anchors.fill: parent
                    source: capture
                    radius: material.blurRadius / 2
                    cached: true
                }
            }
            Loader {
                anchors.fill: parent
                active: material.radius > 0
                sourceComponent: OpacityMask {
                    source: reduced
                    // The corners at full resolution, crisp.
                    maskSource: Rectangle {
                        width: material.width
                        height: material.height
                        radius: material.radius
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
    Item {
        id: seenThroughLayer
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        radius: material.radius
        color: material.tint
    }
}
