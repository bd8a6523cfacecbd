import Tovik.Kit
import QtQuick

// The soft shadow that small cards and chips cast all round them: "Primary" at 0.1, blur radius
// 12, no offset. The item is the shape that casts it; lay it under the shape, at its place.
ShadowStack {
    objectName: "softShadow"
    firstColor: Theme.faded(Theme.primary, 0.1)
    firstBlur: 12
}
