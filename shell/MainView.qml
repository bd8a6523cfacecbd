import Tovik.Kit
import QtQuick
import Tovik.Shell

// The root view of a main window: the backdrop, the launch screen until the launch animation
// ends, then the wide or compact layout chosen by the width, and the star field over it all
// (out of hit testing, so clicks reach the controls below).
Item {
    id: root

    property ChatStateViewModel chatState
    property bool isLaunchComplete: false
    // The window's namespace of shared moves: the header moves in it from the launch screen into
    // the chat screen's welcome view (whose hosts reach it through the window).
    HeroNamespace { id: sharedHeroAnimation }
    HeroNamespace.windowNamespace: sharedHeroAnimation
    // Screenshots freeze the launch screen at one phase (-1: run the sequence).
    property int frozenLaunchPhase: -1
    property alias launchTimeScale: launchScreen.timeScale

    // 1. Backdrop.
    Rectangle {
        anchors.fill: parent
        color: Theme.background
        opacity: 0.6
    }

    // 2. Content: the adaptive layout, rising 20 points, growing from 0.95 and fading in.
    Item {
        id: adaptiveLayout
        anchors.fill: parent
        visible: root.isLaunchComplete
        opacity: root.isLaunchComplete ? 1 : 0
        scale: root.isLaunchComplete ? 1 : 0.95
        transform: Translate { y: root.isLaunchComplete ? 0 : 20; Behavior on y { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } } }
        Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
        Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }

        // Built once the window has its size, so a first zero width never builds the compact one.
        readonly property url layoutUrl: !root.isLaunchComplete || width <= 0 ? ""
                                         : LayoutRules.isWide(width) ? root.splitLayoutUrl : root.compactLayoutUrl
        onLayoutUrlChanged: layoutLoader.setSource(layoutUrl, { chatState: root.chatState })

        Loader {
            id: layoutLoader
            anchors.fill: parent
        }
    }

    // The layouts, and the chat screen, sheets and controls under them, are named by file, not
    // by type: the launch screen's first frame then waits for none of them. They are compiled in
    // the background once that frame is shown, and are ready when the launch ends.
    readonly property url splitLayoutUrl: Qt.resolvedUrl("SplitChatView.qml")
    readonly property url compactLayoutUrl: Qt.resolvedUrl("CompactView.qml")
    property var preloadedLayouts: []
    Connections {
        target: root.Window.window
        enabled: root.preloadedLayouts.length === 0
        function onFrameSwapped() {
            root.preloadedLayouts = [Qt.createComponent(root.splitLayoutUrl, Component.Asynchronous),
                                     Qt.createComponent(root.compactLayoutUrl, Component.Asynchronous)]
            notices.source = root.noticesUrl
        }
    }

    LaunchScreenView {
        id: launchScreen
        anchors.fill: parent
        z: 1
        frozenPhase: root.frozenLaunchPhase
        heroAnimation: sharedHeroAnimation
        visible: opacity > 0
        opacity: root.isLaunchComplete ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
        onLaunchCompleted: root.isLaunchComplete = true
    }

    // The one header of the window. It rests inside its place (the launch screen's, then the
    // welcome view's), so it fades, clips and stacks with that screen; when the launch ends it
    // moves and scales from the launch header's place into the welcome header's in the launch's
    // 0.5 s ease-in-out, above the fading screens, taking the welcome layout as it sets off. It
    // is hidden while no welcome view shows, and appears anew (its appear animation) with the
    // next one.
    HeroView {
        id: headerMove
        objectName: "appHeaderMove"
        z: 1.5
        heroNamespace: sharedHeroAnimation
        heroId: "appHeader"
        duration: 500
        restsInPlace: true
        hiddenWithoutPlace: true
        readonly property AppHeaderPlace headerPlace: headerMove.place as AppHeaderPlace

        // Qt 6.4's Loader cannot create bound components, so the header reads the move through
        // its context, which qmllint calls unqualified.
        // qmllint disable unqualified
        Loader {
            anchors.centerIn: parent
            active: headerMove.visible && headerMove.headerPlace !== null
            sourceComponent: AppHeaderView {
                objectName: "appHeader"
                size: headerMove.headerPlace.headerSize
                geometryWidth: headerMove.headerPlace.geometryWidth
                showAnimation: headerMove.headerPlace.showAnimation
                // Drawn in its place's layout, scaled to the height of the moving frame (1 at rest).
                scale: implicitHeight > 0 ? headerMove.height / implicitHeight : 1
            }
        }
        // qmllint enable unqualified
    }

    // 3. The star field over the content; built anew (a new random sky) when the launch ends.
    Loader {
        id: stars
        anchors.fill: parent
        z: 2
        enabled: false
        sourceComponent: starField
    }
    // A new sky once the launch ends.
    onIsLaunchCompleteChanged: {
        stars.active = false
        stars.active = true
    }
    Component {
        id: starField
        GalacticStarsBackground { opacity: 0.55; darkScheme: Theme.dark }
    }

    // 4. A link that no program opened says so, with its address; the engine's alerts lie
    // over everything. Named by file like the layouts, and loaded after the first frame: a
    // toast or alert asked for before then is shown as soon as they are there.
    readonly property url noticesUrl: Qt.resolvedUrl("WindowNotices.qml")
    Loader {
        id: notices
        anchors.fill: parent
        z: 3
        asynchronous: true
    }
}
