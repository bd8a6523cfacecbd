import Tovik.Kit
import QtQuick

// A place of the header's shared move ("appHeader"): it takes the size of the header it stands
// for (`headerSize` in `geometryWidth`), and the moving header draws itself in that layout here.
// While no shared header serves it (no namespace, or no view for the id) it draws the header
// itself, as a header without the effect.
HeroEffect {
    id: place

    required property int headerSize
    property real geometryWidth: -1
    property bool showAnimation: true
    readonly property bool servedByMove: place.isSource && place.hasView

    heroId: "appHeader"
    width: ownHeader.implicitWidth
    height: ownHeader.implicitHeight

    AppHeaderView {
        id: ownHeader
        visible: !place.servedByMove
        size: place.headerSize
        showAnimation: place.showAnimation
        geometryWidth: place.geometryWidth
    }
}
