import Tovik.Kit
import QtQuick
import Tovik.Shell

// What lies over the whole window: the toast of a link that no program opened (with its
// address) and the engine's alerts, over everything.
Item {
    ToastHost { z: 1; target: DesktopUrlOpener; property: "toast" }
    EngineAlertHost {}
}
