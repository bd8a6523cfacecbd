#pragma once

#include <QString>

#include <optional>

// A modal save panel as the export actions ask for it; the shell draws it.
struct SavePanelRequest {
    enum class ContentType { Png, Text };

    ContentType contentType = ContentType::Text; // the only type the panel accepts
    QString title;
    QString message;
    QString nameFieldLabel;
    QString proposedFileName;                    // empty: the panel's own default
};

// Runs save panels for the engine: the chosen file path, or nothing when the user cancels.
class SavePanel {
public:
    virtual ~SavePanel() = default;
    virtual std::optional<QString> run(const SavePanelRequest &request) = 0;

    // The process-wide panel (none until the shell installs one; then nothing is saved). Not owned.
    static SavePanel *shared();
    static void setShared(SavePanel *panel);
};
