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

    // Springs bound to the phase, and to nothing else: `phaseOne` and `phaseTwo` spring from 0 to
    // 1 as the sequence enters phase 1 and 2, and the spacers and the header's scale are drawn
    // that far along the way between the phases' layouts. So a phase change springs, whatever
    // order the bindings run in, and a change of the window's size moves nothing on a spring.
    // The spacers are flexible: they share the free height, so the header sits centred above the
    // loading group, which rests at the bottom.
    property real phaseOne: animationPhase >= 1 ? 1 : 0
    property real phaseTwo: animationPhase >= 2 ? 1 : 0
    Behavior on phaseOne { SpringMotion { response: 0.9; dampingFraction: 0.8 } }
    Behavior on phaseTwo { SpringMotion { response: 0.9; dampingFraction: 0.8 } }
    function contentHeightIn(phase: int): real {
        return header.height + (phase >= 1 ? loading.implicitHeight : 0)
    }
    function spacersIn(phase: int): var {
        return [sequence.spacerAbove(phase, height, contentHeightIn(phase)),
                sequence.spacerBelow(phase, height, contentHeightIn(phase))]
    }
    function along(lengths: var, side: int): real {
        return lengths[0][side] + phaseOne * (lengths[1][side] - lengths[0][side])
                + phaseTwo * (lengths[2][side] - lengths[1][side])
    }
    readonly property var phaseSpacers: [spacersIn(0), spacersIn(1), spacersIn(2)]
    readonly property real contentHeight: contentHeightIn(animationPhase)
    readonly property real targetTopSpacer: phaseSpacers[Math.min(2, animationPhase)][0]
    readonly property real targetBottomSpacer: phaseSpacers[Math.min(2, animationPhase)][1]
    readonly property real topSpacer: along(phaseSpacers, 0)
    readonly property real bottomSpacer: along(phaseSpacers, 1)
    readonly property real headerScale: 1.0 - 0.33 * phaseTwo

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
