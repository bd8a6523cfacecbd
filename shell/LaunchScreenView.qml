import Tovik.Kit
import QtQuick
import Tovik.Shell

// The first content of each main window: the header at launch size, a loading indicator from
// 1.0 s, the header shrinking at 1.8 s, and the launch complete at 2.5 s.
Item {
    id: launch

    property int frozenPhase: -1
    // The namespace in which the launch header is the place "appHeader": the root view's header
    // stands here during the launch and moves into the chat screen's welcome header after it.
    property HeroNamespace heroAnimation
    property alias timeScale: sequence.timeScale
    readonly property int animationPhase: frozenPhase >= 0 ? frozenPhase : sequence.animationPhase

    signal launchCompleted()

    LaunchSequence {
        id: sequence
        onLaunchCompleted: launch.launchCompleted()
    }
    Component.onCompleted: if (frozenPhase < 0) sequence.startLaunchSequence()

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Springs bound to the phase. The spacers are flexible: they share the free height, so the
    // header sits centred above the loading group, which rests at the bottom.
    readonly property real contentHeight: header.height
                                          + (animationPhase >= 1 ? loading.implicitHeight : 0)
    readonly property real targetTopSpacer: sequence.spacerAbove(animationPhase, height, contentHeight)
    readonly property real targetBottomSpacer: sequence.spacerBelow(animationPhase, height, contentHeight)
    property real topSpacer: targetTopSpacer
    property real bottomSpacer: targetBottomSpacer
    property real headerScale: animationPhase < 2 ? 1.0 : 0.67
    // (Not on the first sizing of the window, only on the phase changes that follow it.)
    Behavior on topSpacer { enabled: launch.animationPhase > 0; SpringMotion { response: 0.9; dampingFraction: 0.8 } }
    Behavior on bottomSpacer { enabled: launch.animationPhase > 0; SpringMotion { response: 0.9; dampingFraction: 0.8 } }
    Behavior on headerScale { SpringMotion { response: 0.9; dampingFraction: 0.8 } }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        // The stack fills the height; only when it cannot fit is it centred and overflows.
        y: Math.min(0, (launch.height - launch.targetTopSpacer - launch.contentHeight - launch.targetBottomSpacer) / 2)
        spacing: 0

        Item { width: 1; height: launch.topSpacer }

        AppHeaderPlace {
            id: header
            objectName: "launchHeaderPlace"
            anchors.horizontalCenter: parent.horizontalCenter
            headerSize: AppHeaderSize.Launch
            geometryWidth: launch.width
            heroNamespace: launch.heroAnimation
            scale: launch.headerScale
        }

        Item { width: 1; height: launch.bottomSpacer }

        Column {
            id: loading
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            visible: launch.animationPhase >= 1
            opacity: launch.animationPhase < 2 ? 1.0 : 0.0
            Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.InOutQuad } }
            bottomPadding: Math.min(launch.height * 0.1, 80)

            LoadingIndocator {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32; height: 32
                scale: 0.8
                themeColor: Theme.label
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Loading..."
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.secondaryLabel
            }
        }
    }
}
