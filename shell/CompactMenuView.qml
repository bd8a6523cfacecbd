pragma ComponentBehavior: Bound
import Tovik.Kit
import QtQuick
import Tovik.Shell

// The menu-bar panel: logo, name and subtitle, four quick actions and an open button that all
// bring the app to the front, and the terms and privacy links.
Item {
    id: panel

    property ChatStateViewModel chatState
    property string inputText: ""
    // Kept idle for the panel's life; nothing in the panel asks it for work.
    readonly property TovikManager tovikManager: TovikManager {}

    function activateApp() { ShellActions.activateApp() }
    function openTermsPage() { ShellActions.openUrl(ShellActions.termsPageUrl) }
    function openPrivacyPolicyPage() { ShellActions.openUrl(ShellActions.privacyPolicyPageUrl) }

    width: 240
    height: 360

    Rectangle { id: backdrop; anchors.fill: parent; color: Theme.background }

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 12

        // 1. Header.
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 8
            spacing: 6
            RoundedImage {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32; height: 32
                source: BundleImages.url("promo_logo")
                radius: 6
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tovik"
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: Theme.label
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "AI Security Companion"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Theme.secondaryLabel
            }
        }

        // 2. Quick actions.
        Column {
            x: 8
            width: parent.width - 16
            spacing: 6
            Repeater {
                model: [
                    { title: "Network Scan", icon: "network" },
                    { title: "Malware Check", icon: "shield.checkered" },
                    { title: "System Audit", icon: "gear.badge.checkmark" },
                    { title: "File Cleanup", icon: "trash" }
                ]
                CompactCapsuleButton {
                    required property var modelData
                    width: parent.width
                    title: modelData.title
                    iconName: modelData.icon
                    onClicked: panel.activateApp()
                }
            }
        }

        // 3. Divider.
        Rectangle {
            x: 8
            width: parent.width - 16
            height: 1
            color: Theme.faded(Theme.gray, 0.3)
        }

        // 4. Open button.
        SqueezeButtonStyle {
            objectName: "openButton"
            x: 8
            width: parent.width - 16
            onClicked: panel.activateApp()
            // The frosted material of the panel's background, under a hairline.
            background: Item {
                FrostedMaterial {
                    objectName: "openButtonMaterial"
                    anchors.fill: parent
                    radius: 6
                    behind: backdrop
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: "transparent"
                    border.width: 0.5
                    border.color: Theme.faded(Theme.label, 0.2)
                }
            }
            contentItem: openContent

            Item {
                id: openContent
                implicitHeight: openRow.implicitHeight + 12
                Row {
                    id: openRow
                    anchors.centerIn: parent
                    spacing: 8
                    SystemSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up.right.square"
                        font.pixelSize: 10
                        color: Theme.label
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Open Kelvane"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.label
                    }
                }
            }
        }

        // 5. Footer.
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 2
            bottomPadding: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "By using Kelvane, you agree to our"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 8
                color: Theme.faded(Theme.secondaryLabel, 0.7)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                LinkButton { label: "Terms"; onClicked: panel.openTermsPage() }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "and"
                    textFormat: Text.PlainText
                    font.pixelSize: 8
                    color: Theme.faded(Theme.secondaryLabel, 0.7)
                }
                LinkButton { label: "Privacy Policy"; onClicked: panel.openPrivacyPolicyPage() }
            }
        }
    }

    component LinkButton: SqueezeButtonStyle {
        id: link
        property string label
        contentItem: Text {
            text: link.label
            textFormat: Text.PlainText
            font.pixelSize: 8
            font.weight: Font.Medium
            color: Theme.faded(Theme.label, 0.8)
        }
    }

    // A link that no program opened says so, with its address.
    ToastHost { target: DesktopUrlOpener; property: "toast" }
}
