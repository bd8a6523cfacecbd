import Qt5Compat.GraphicalEffects
import QtQuick

// A layer effect that keeps only the capsule inscribed in its item: a rectangle rounded at half
// its height.
OpacityMask {
    id: mask
    maskSource: Rectangle { width: mask.width; height: mask.height; radius: height / 2 }
}
