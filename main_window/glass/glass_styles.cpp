/*
 * Builds style-sheet text by joining selector blocks from one helper, with accent and text colours
 * taken from the palette. The button builder has a green look for the active kind and a grey one
 * whose text and hover colours vary with the kind; the menu builder has one look whose top border
 * depends on a flag. Nothing is applied or cached here: each call returns a new string.
 */
#include "main_window/glass/glass_styles.h"

#include <initializer_list>

#include "app/palette.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Writes each declaration on its own indented line and adds no punctuation, so every declaration
// must bring its own semicolon.
QString rule(const QString& selector, std::initializer_list<QString> declarations) {
  QString out = selector + " {\n";
  for (const QString& d : declarations) out += "    " + d + "\n";
  return out + "}\n";
}

}  // namespace

QString _glass_btn_qss(const QString& kind, int font_px, const QString& weight) {
  const QString accent = ACCENT_GREEN;
  // Goes into the base rule only; the hover and pressed rules state just what changes and inherit
  // the rest through the cascade. The weight is inserted as text, so both "bold" and "700" work.
  const QString font = QStringLiteral("border-radius: %1px; font-size: %2px; font-weight: %3;")
                           .arg(GLASS_BTN_RADIUS)
                           .arg(font_px)
                           .arg(weight);
  if (kind == "active") {
    // The pressed rule must stay after the hover rule: a button pressed with the mouse matches
    // both, and among equally specific rules the later one wins.
    return rule("QPushButton",
                {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(57,255,20,30), "
                 "stop:1 rgba(57,255,20,72));",
                 "color: " + accent + ";", "border: 1px solid rgba(57,255,20,215);", font}) +
           rule("QPushButton:hover",
                {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(57,255,20,46), "
                 "stop:1 rgba(57,255,20,92));",
                 "border: 1px solid " + accent + ";"}) +
           rule("QPushButton:pressed", {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(0,0,0,90), "
                                        "stop:1 rgba(57,255,20,40));"});
  }
  QString text = TEXT_SECONDARY;
  QString hover = QStringLiteral("border: 1px solid rgba(255,255,255,60); color: ") + TEXT_PRIMARY + ";";
  // Both slot kinds share the green hover and differ in their resting text colour. An unknown kind
  // skips this branch and keeps the idle colours set above.
  if (kind == "slot_fav" || kind == "slot") {
    text = kind == "slot_fav" ? ACCENT_GREEN : TEXT_PRIMARY;
    hover = "border: 1px solid rgba(57,255,20,200); color: " + accent + ";";
  }
  return rule("QPushButton",
              {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255,255,255,13), "
               "stop:1 rgba(255,255,255,8));",
               "color: " + text + ";", "border: 1px solid rgba(255,255,255,20);", font}) +
         rule("QPushButton:hover", {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255,255,255,24), "
                                    "stop:1 rgba(255,255,255,16));",
                                    hover}) +
         rule("QPushButton:pressed", {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(0,0,0,100), "
                                      "stop:1 rgba(0,0,0,70));"});
}

QString _glass_btn_qss(const QString& kind, int font_px, int weight) {
  return _glass_btn_qss(kind, font_px, QString::number(weight));
}

QString _menu_qss(bool attached) {
  const QString accent = ACCENT_GREEN;
  // The shape has to follow the full border declaration in the rule below, because a later
  // declaration overrides an earlier one; placed before it, "border-top: none" would have no
  // effect.
  const QString shape = attached ? "border-top: none; border-radius: 0px;" : "border-radius: 0px;";
  // Items rest with a transparent 3-pixel left border, so selecting one only colours that strip
  // and the text does not shift.
  return rule("QMenu",
              {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
               "stop:0 rgba(52,55,52,252), stop:1 rgba(36,38,36,253));",
               "color: #dfe2df;", "border: 1px solid rgba(255,255,255,40);", shape, "padding: 5px 0px 6px 0px;",
               "min-width: 140px;", "font-size: 12px;"}) +
         rule("QMenu::item", {"padding: 8px 24px 8px 14px;", "margin: 0px;", "border-radius: 0px;",
                              "border-left: 3px solid transparent;", "background: transparent;"}) +
         rule("QMenu::item:selected",
              {"background: rgba(255,255,255,22);", "border-left: 3px solid " + accent + ";", "color: #ffffff;"}) +
         rule("QMenu::item:pressed",
              {"background: rgba(255,255,255,34);", "border-left: 3px solid " + accent + ";", "color: #ffffff;"}) +
         rule("QMenu::item:disabled", {"color: #7a7d7a;"}) +
         rule("QMenu::separator", {"height: 1px;", "background: rgba(255,255,255,34);", "margin: 5px 0px;"});
}

}  // namespace vorlix::vorlix_gui_qt
