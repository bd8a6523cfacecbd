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
    // the chat screen's welcome view (the layout hands it down as `headerMoves`).
    HeroNamespace { id: sharedHeroAnimation }
    // Until the launch completes, the welcome view's header place is served by a view that
    // draws nothing and never moves: it shows no header of its own under the launch screen.
    HeroNamespace { id: rehearsalNamespace }
    readonly property HeroNamespace headerMoves: root.isLaunchComplete ? sharedHeroAnimation : rehearsalNamespace
    HeroView {
        heroNamespace: rehearsalNamespace
        heroId: "appHeader"
    }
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
        objectName: "adaptiveLayout"
        anchors.fill: parent
        visible: root.isLaunchComplete || (root.isLayoutRehearsed && root.areEffectsRehearsed)
        // Rehearsed fully drawn, unseen under the opaque launch screen (so every effect in it
        // has drawn once), then kept whole but undrawn until the launch completes, when it fades
        // in from nothing.
        opacity: root.isLaunchComplete || (root.isLayoutRehearsed && !root.isRehearsalDrawn) ? 1 : 0
        scale: root.isLaunchComplete ? 1 : 0.95
        transform: Translate { y: root.isLaunchComplete ? 0 : 20; Behavior on y { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } } }
        NumberAnimation on opacity { id: fadeIn; running: false; from: 0; to: 1; duration: 500; easing.type: Easing.InOutQuad }
        Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }

        // Built once the window has its size, so a first zero width never builds the compact one,
        // and not before the launch screen's first frame.
        readonly property url layoutUrl: !(root.isLaunchComplete || root.preloadedLayouts.length > 0) || width <= 0 ? ""
                                         : LayoutRules.isWide(width) ? root.splitLayoutUrl : root.compactLayoutUrl
        onLayoutUrlChanged: root.buildLayout(layoutUrl)

        Item {
            id: layoutHost
            anchors.fill: parent
        }
    }

    // Once the launch screen's first frame is shown, the layout is built in the background, a
    // slice a frame (the window's incubation controller drives it), while the launch screen
    // plays. Built, it joins the window and is drawn under the opaque launch screen, so that its
    // first drawing (shaders, glyphs, layers) happens before anything moves and well before the
    // launch sequence ends; the launch completes when both are done (on a first start the
    // first drawing alone takes over a second): the header's move and the fades start with the
    // chat screen whole and drawn, so none of their frames builds it, and keys typed as it
    // appears reach its field.
    // Until then the welcome view's header place is in a namespace of its own (see above). A
    // layout that replaces another (the width crossed the threshold) is built the same way
    // while the old one stays, and swapped in whole.
    property bool isLaunchSequenceOver: false
    property bool isLayoutRehearsed: false
    property Item layout: null
    property var layoutIncubator: null
    // The owner of a layout being built: outside the item tree, so no part of it is in the window.
    Item {
        id: layoutNursery
        Component.onCompleted: layoutNursery.parent = null
    }

    function buildLayout(url: url) {
        root.layoutIncubator = null
        if (String(url) === "")
            return
        const component = Qt.createComponent(url, Component.Asynchronous)
        if (component.status === Component.Loading)
            component.statusChanged.connect(function onCompiled() {
                component.statusChanged.disconnect(onCompiled)
                root.incubateLayout(component, url)
            })
        else
            root.incubateLayout(component, url)
    }

    function incubateLayout(component: Component, url: url) {
        if (String(adaptiveLayout.layoutUrl) !== String(url) || root.layoutIncubator !== null)
            return
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return
        }
        const incubator = component.incubateObject(layoutNursery, {
            chatState: root.chatState, width: adaptiveLayout.width, height: adaptiveLayout.height,
            headerMoves: root.headerMoves
        }, Qt.Asynchronous)
        root.layoutIncubator = incubator
        if (incubator.status === Component.Ready)
            root.showLayout(incubator)
        else
            incubator.onStatusChanged = function(status) {
                if (status === Component.Ready)
                    root.showLayout(incubator)
            }
    }

    function showLayout(incubator: var) {
        const built = incubator.object as Item
        if (incubator !== root.layoutIncubator) {
            built.destroy()
            return
        }
        root.layoutIncubator = null
        const replaced = root.layout
        built.parent = layoutHost
        built.width = Qt.binding(() => layoutHost.width)
        built.height = Qt.binding(() => layoutHost.height)
        built.headerMoves = Qt.binding(() => root.headerMoves)
        root.layout = built
        if (replaced)
            replaced.destroy()
        root.isLayoutRehearsed = !root.isLaunchComplete
    }

    // The rehearsal has been drawn (the second frame swapped after it began: the first may
    // have been under way before) and the launch sequence is over: the launch completes.
    property int rehearsalFrames: 0
    readonly property bool isRehearsalDrawn: root.rehearsalFrames >= 2
    Connections {
        target: root.Window.window
        enabled: root.isLayoutRehearsed && root.areEffectsRehearsed && !root.isRehearsalDrawn
        function onFrameSwapped() { root.rehearsalFrames += 1 }
    }
    readonly property bool isLaunchDone: root.isRehearsalDrawn && root.isLaunchSequenceOver
    onIsLaunchDoneChanged: if (isLaunchDone) root.isLaunchComplete = true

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
            effectRehearsal.source = root.effectRehearsalUrl
        }
    }

    // Before the layout's first drawing, its effects are drawn one a frame under the launch
    // screen, so that frame does not build all their shaders at once. Named by file and loaded
    // after the first frame, like the layouts; gone once done.
    readonly property url effectRehearsalUrl: Qt.resolvedUrl("EffectRehearsal.qml")
    property bool areEffectsRehearsed: root.isLaunchComplete
    Loader {
        id: effectRehearsal
        asynchronous: true
        active: !root.areEffectsRehearsed
        onLoaded: rehearsalEnd.target = item
    }
    Connections {
        id: rehearsalEnd
        target: null
        ignoreUnknownSignals: true
        function onDoneChanged() { root.areEffectsRehearsed = true }
    }

    LaunchScreenView {
        id: launchScreen
        objectName: "launchScreen"
        anchors.fill: parent
        z: 1
        frozenPhase: root.frozenLaunchPhase
        heroAnimation: sharedHeroAnimation
        visible: opacity > 0
        opacity: root.isLaunchComplete ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
        onLaunchCompleted: root.isLaunchSequenceOver = true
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
        fadeIn.start()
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
