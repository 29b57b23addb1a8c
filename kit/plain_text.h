// Text from outside the program (a device's name from the sound server, a file's name, words
// from the network) in a widget: always drawn as the text it is. A QLabel takes text that looks
// like markup for markup unless told otherwise, so such text goes into labels through here.
#pragma once

#include <QString>

class QLabel;

namespace vorlix::kit {

// The label shows `text` as plain text, its line breaks and controls as visible escapes
// (common::visible_text). Returns the label.
QLabel* set_plain_text(QLabel* label, const QString& text);

// Outside text for a place inside the widget's own markup (a rich-text label that also holds
// tags of the program's): visible, and escaped so that it is drawn as its characters.
QString markup_escaped(const QString& outside);

}  // namespace vorlix::kit
