/*
 * Runs one modal file dialog set up from the request and returns the chosen path, or nothing when
 * the user cancels or no file is selected.
 */
#include "DesktopSavePanel.h"

#include <QDir>
#include <QFileDialog>

std::optional<QString> DesktopSavePanel::run(const SavePanelRequest &request)
{
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(QFileDialog::FileName, request.nameFieldLabel);
    // The message stands where the dialog shows its look-in label.
    dialog.setLabelText(QFileDialog::LookIn, request.message);
    const bool png = request.contentType == SavePanelRequest::ContentType::Png;
    dialog.setNameFilter(png ? QStringLiteral("PNG image (*.png)") : QStringLiteral("Text (*.md *.txt *.markdown)"));
    // Completes a name typed without a suffix: in the text case "notes" comes back as "notes.md".
    dialog.setDefaultSuffix(png ? QStringLiteral("png") : QStringLiteral("md"));
    dialog.setDirectory(QDir::homePath());
    // Without a proposal the dialog's own initial name stays.
    if (!request.proposedFileName.isEmpty())
        dialog.selectFile(request.proposedFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
