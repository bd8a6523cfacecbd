import Tovik.Kit
import QtQuick

// The logo and title header in one of three sizes (AppHeaderSize.Launch, Welcome, Compact).
// Welcome scales with `geometryWidth` (give -1 for no geometry). With `hasLogoTap` set, the
// compact logo is a button that grows on hover, squeezes when pressed and emits `logoTap`.
Item {
    id: header

    property int size: AppHeaderSize.Launch
    property bool showAnimation: false
    property real geometryWidth: -1
    property bool hasLogoTap: false
    signal logoTap()

    property real logoScale: 0.8
    property real textOpacity: 0
    property real hoverScale: 1.0

    readonly property bool logoIsButton: hasLogoTap && size === AppHeaderSize.Compact

    AppHeaderMetrics {
        id: metrics
        size: header.size
        hasGeometry: header.geometryWidth >= 0
        geometryWidth: Math.max(0, header.geometryWidth)
    }

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Component.onCompleted: {
        if (showAnimation) {
            logoScale = 1.0
            textOpacity = 1.0
        }
    }

    Behavior on logoScale { SpringMotion { response: 0.8; dampingFraction: 0.6 } }
    Behavior on hoverScale { SpringMotion { response: 0.3; dampingFraction: 0.8 } }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: metrics.spacing

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: metrics.logoSize
            height: metrics.logoSize

            RoundedImage {
                id: logo
                anchors.fill: parent
                visible: !header.logoIsButton
                source: BundleImages.url("promo_logo")
                radius: metrics.logoCornerRadius
                scale: header.showAnimation ? header.logoScale : 1.0
            }

            SqueezeButtonStyle {
                anchors.fill: parent
                visible: header.logoIsButton
                enabled: header.logoIsButton
                Accessible.name: "Tovik"
                contentItem: RoundedImage {
                    source: BundleImages.url("promo_logo")
                    radius: metrics.logoCornerRadius
                    scale: header.hoverScale
                }
                onHoveredChanged: header.hoverScale = hovered ? 1.1 : 1.0
                onClicked: header.logoTap()
            }
        }

        Column {
            visible: metrics.showsTexts
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tovik"
                textFormat: Text.PlainText
                font.family: "JECK"
                font.pixelSize: Math.max(1, metrics.titleFontSize)
                color: Theme.label
                horizontalAlignment: Text.AlignHCenter
                opacity: header.showAnimation ? header.textOpacity : 1.0
                Behavior on opacity { FadeIn { delay: 300 } }
            }

            // Two lines at most at launch; in the welcome view it wraps onto as many lines as a
            // narrow window needs rather than cutting its second sentence short.
            Text {
                objectName: "tagline"
                width: Math.min(implicitWidth, header.geometryWidth > 0 ? header.geometryWidth - 40 : implicitWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                text: "We’re bringing your computer to life.\nFor the first time you can truly talk to it, as a trusted companion designed to protect and help you."
                textFormat: Text.PlainText
                font.pixelSize: Math.max(1, metrics.taglineFontSize)
                font.weight: Font.Medium
                color: Theme.secondaryLabel
                horizontalAlignment: Text.AlignHCenter
                maximumLineCount: header.size === AppHeaderSize.Welcome ? 8 : 2
                elide: Text.ElideRight
                wrapMode: Text.WordWrap
                opacity: 0.8 * (header.showAnimation ? header.textOpacity : 1.0)
                Behavior on opacity { FadeIn { delay: 500 } }
            }
        }
    }

    // A 0.6 s ease-in-out after `delay` milliseconds.
    component FadeIn: SequentialAnimation {
        id: fadeIn
        property int delay: 0
        PauseAnimation { duration: fadeIn.delay }
        NumberAnimation { duration: 600; easing.type: Easing.InOutQuad }
    }
}
