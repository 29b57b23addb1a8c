// What the agreement viewers and the acceptance dialog share in showing a document: the
// clickable form of a section body, and the view-only viewer sheet that both viewers are.
#pragma once

#include <filesystem>

#include <QLabel>
#include <QString>

#include "dialogs/document_files.h"
#include "kit/sheet_dialog.h"

namespace vorlix::document_files {

// `rel` joined to the program's resource folder (the executable's folder when the program
// has none; an empty path when neither can be found, never the working folder). Whether the
// file exists is not tested.
std::filesystem::path resource_file(const std::filesystem::path& rel);

// A section body as rich text: "&", "<" and ">" escaped (so the text shows as written), a
// bracketed label followed by a "mailto:" address in parentheses made a link showing the
// label, then every "https://" address (up to white space or "<", not right after a double
// quote) made a link on a new line.
QString linked_html(const QString& body);

// Shows `label` as rich text whose links a click hands to the desktop (web and mail
// addresses only).
void open_links_on_click(QLabel* label);

// What tells one viewer from the other.
struct ViewerTexts {
  QString window_title;
  QString title;
  QString subtitle;
  bool linked_bodies;  // bodies as linked rich text; otherwise as the plain text they are
};

// The one-line ownership notice under a viewer's document.
QString ownership_notice();

// The viewer sheet of `doc`, not yet shown: fixed 1100 x 750, modal, on top of other windows,
// no parent and no backdrop of its own; "Close", the cross and Escape end it.
popup_kit::SheetDialog* build_viewer(const ViewerTexts& texts, const SplitDocument& doc);

// Builds the viewer, runs it modally and gives true however it was closed.
bool run_viewer(const ViewerTexts& texts, const SplitDocument& doc);

}  // namespace vorlix::document_files
