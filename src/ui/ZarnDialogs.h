#pragma once
// The open and save picture dialogs: Qt's own file dialog (never the desktop's,
// whose texts we cannot set) with the type filters, the texts in the dialog
// language and a preview pane on the right.

#include <QString>

#include "formats/PictureFormats.h"

#include <functional>
#include <optional>

class QWidget;

namespace quorvel {

// The filter bodies, the descriptions padded in the message font.
QString BuildOpenFilter(int extraWidth); // measured in the message font
QString BuildSaveFilter(int extraWidth);
extern QString OpenFilterTail; // set by the main window's InitControls
extern QString SaveFilter;     // idem
extern int OpenFilterIndex;    // 1 at start
extern int SaveFilterIndex;    // 2 at start
// The extra width the main window builds the filters with; the dialogs build
// them with it themselves if they run before the filters were set.
inline constexpr int DefaultFilterExtraWidth = 7;

// Title, filter (the "all supported files" text in the dialog language + OpenFilterTail),
// index, folder and name from picturePath, the dialog's texts in the dialog language and the
// preview pane. Returns the chosen full path, or nothing when cancelled; stores
// OpenFilterIndex on OK. Any existing file can be chosen by typing its name, whatever the
// type filter shows, so that the caller reports a file it cannot read.
std::optional<QString> RunOpenDialog(QWidget* owner, const QString& picturePath,
                                     const LoadOptions& load = {});

struct SaveDialogHooks {
    std::function<void(int filterIndex, QWidget* dialog)> shown; // once the dialog is on screen
    std::function<void(int filterIndex)> typeChanged;            // the user picked another type
    std::function<void()> closed;                                // the dialog closed (OK or not)
    // Why the type cannot take what is saved ("" when it can), in the language in force: told
    // when the user accepts, before any question about the file, and the dialog stays open.
    std::function<QString(int filterIndex)> refusal;
};
struct SaveChoice {
    QString path;
    int formatIndex;
}; // path already has the forced extension

// Opens in savePath's folder with an empty name and the type SaveFilterIndex. The name is
// given the extension of the type chosen; the questions (replace an existing file, create a
// new one, a missing folder) are about that final name, and come after the type's refusal. Stores
// SaveFilterIndex on OK.
std::optional<SaveChoice> RunSaveDialog(QWidget* owner, const QString& savePath,
                                        const SaveDialogHooks& hooks);

// Files larger than this are not decoded for the preview: it shows their size on disk only.
inline constexpr qint64 PreviewDecodeLimit = 16 * 1024 * 1024;

// Object names of the preview pane's parts, for tests and style sheets.
inline constexpr const char* PreviewPaneName = "picturePreview";
inline constexpr const char* PreviewImageName = "previewImage";
inline constexpr const char* PreviewCaptionName = "previewCaption";

} // namespace quorvel
