// The kit's standard modal notice: emblem, kicker, title, first paragraph, an optional panel
// of further paragraphs and marked list rows, and a row of buttons, on the cut-corner sheet
// over a blurred backdrop. The caller connects the buttons and runs `exec`.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/popup_kit_buttons.h"
#include "kit/popup_kit_logo.h"
#include "kit/popup_kit_mixins.h"

namespace vorlix::popup_kit {

struct NoticeOptions {
  QString accent = QStringLiteral("green");
  QString icon = QString();  // empty: the accent's default icon
  QStringList buttons = {QStringLiteral("OK")};
  QStringList items = {};
  QString heading = QString();
  QString kicker = QString();  // empty: the icon's kicker word
  int width = 460;
  std::optional<int> default_index = std::nullopt;  // none: the primary (last) button
  bool blur = true;
  QPixmap emblem_pixmap = QPixmap();
};

// Text for a rich-text label: '&', '<' and '>' written as entities, so that it shows as it
// stands.
QString as_text(const QString& text);

// The program's own markup for a notice's message (a bold name, say). A message given as a
// plain QString, like the items, is always shown as text, whatever it holds (a file name, a
// device name, an error's message): this is the one way to pass markup, and what goes in
// through arg() is text again.
class Markup {
 public:
  explicit Markup(QString html) : html_(std::move(html)) {}
  template <class... Texts>
  Markup arg(const Texts&... texts) const {
    return Markup(html_.arg(as_text(texts)...));
  }
  const QString& html() const { return html_; }

 private:
  QString html_;
};

class NoticeDialog : public detail::Draggable<detail::Blurred<QDialog>>, public detail::EmblemHost {
  Q_OBJECT

 public:
  // `message` and the items are text, shown as they stand.
  NoticeDialog(QWidget* parent, const QString& title, const QString& message = QString(),
               const NoticeOptions& opts = {})
      : NoticeDialog(parent, title, message, opts, false) {}
  NoticeDialog(QWidget* parent, const QString& title, const Markup& message, const NoticeOptions& opts = {})
      : NoticeDialog(parent, title, message.html(), opts, true) {}

  QPixmap emblem_pixmap;
  QString accent_name;
  QString icon;
  double _pulse = 0.0;
  QVBoxLayout* body = nullptr;
  std::vector<detail::Cta*> buttons;
  QTimer* _timer = nullptr;

  void done(int r) override;

  QString emblem_accent() const override { return accent_name; }
  double emblem_phase() const override { return _pulse; }
  QString emblem_icon() const override { return icon; }
  QPixmap emblem_picture() const override { return emblem_pixmap; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  // With `markup` false the message is text; the items are text either way.
  NoticeDialog(QWidget* parent, const QString& title, const QString& message, const NoticeOptions& opts, bool markup);
  QFrame* _panel(const QStringList& paragraphs, const QStringList& items);
  void _tick();
};

namespace detail {
// More panel text than this (in code points) goes into a scroll area.
inline constexpr int PANEL_SCROLL_CHARS = 420;
}  // namespace detail

// --- Shortcuts: build a notice, run it modally, return when it is answered ---

struct NoticeArgs {
  QString button = QStringLiteral("OK");
  QStringList items = {};
  QString heading = QString();
  QString kicker = QString();
};

void _run(QWidget* parent, const QString& title, const QString& message, const QString& accent,
          const QString& icon = QString(), const NoticeArgs& args = {});
void success(QWidget* parent, const QString& title, const QString& message, const NoticeArgs& args = {});
void info(QWidget* parent, const QString& title, const QString& message, const NoticeArgs& args = {});
void warning(QWidget* parent, const QString& title, const QString& message, const NoticeArgs& args = {});
void critical(QWidget* parent, const QString& title, const QString& message, const NoticeArgs& args = {});

struct QuestionArgs {
  QString yes = QStringLiteral("Yes");
  QString no = QStringLiteral("No");
  QString accent = QStringLiteral("green");
  QStringList items = {};
  QString heading = QString();
};

// True only when the yes button answered; Enter (the no button is the default), Escape and
// closing give false.
bool question(QWidget* parent, const QString& title, const QString& message, const QuestionArgs& args = {});
bool confirm(QWidget* parent, const QString& title, const QString& message, const QuestionArgs& args = {});

// "Newer Recording": asked before a write into a slot that now holds a recording the user has
// not seen. `where` names the slot ("Slot 1", "Profile 2, Slot 1"); `was_empty` says that the
// slot was empty when the window looked at it. True for Replace; Keep is the default.
bool replace_newer_recording(QWidget* parent, const QString& where, bool was_empty);

}  // namespace vorlix::popup_kit
