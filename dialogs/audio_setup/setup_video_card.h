// The setup guide video, offered without playing it: a card that looks like an embedded
// player (the shipped thumbnail with a drawn play badge) and hands the video's address to the
// default browser when activated, the first-run screen "Watch the Setup Guide" with its gentle
// check before skipping, and the flag file that records that the screen was offered. Nothing
// here fetches anything; only the browser loads the video. GUI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "host/first_run.h"
#include "kit/onboarding_ui.h"

namespace vorlix::setup_video_card {

// The video from 154 s (the first-run screen), from 287 s (the mixed-output capture method)
// and from 368 s (the second-cable capture method): the build setting of the video's address
// (web_addresses) with the start second; "" when the build names no video, and then nothing
// here is offered (the screen counts as shown, the sheets' footers get no video part).
QString SETUP_VIDEO_URL();
QString WASAPI_VIDEO_URL();
QString AB_VIDEO_URL();
// The thumbnail, relative to the program's resource folder.
inline constexpr const char THUMB_FILE[] = "images/setup_video_thumb.jpg";
// The flag file in the data folder.
inline constexpr const char MARKER[] = ".setup_video_shown";

// Hands `url` to the default browser; true when the desktop accepted it. Only http and https
// addresses are handed over. A refusal to try, or an error while trying, prints
// "[SETUP VIDEO] Could not open link: " and the reason and gives false.
bool open_setup_video(const QString& url = SETUP_VIDEO_URL());

namespace detail {
// A thumbnail larger than this on either side is not loaded.
inline constexpr int MAX_THUMB_SIDE = 4096;

// What one paint of a w x h card draws at a hover level, pressed or not, focused or not.
struct CardLook {
  double zoom;         // of the picture, about the centre
  int veil_alpha;      // black over the picture
  QRectF badge;        // the play badge
  QColor badge_color;
  QColor border_color;
  double border_width;
};
CardLook card_look(double w, double h, double hover, bool down, bool focused);

// The picture at `path`, or a null one when it is missing, unreadable or too large.
QPixmap load_thumb(const QString& path);
}  // namespace detail

// The 16:9 card: the thumbnail (or a dark green gradient) under a veil, with a red play badge,
// eased on hover, lit on focus. A left click inside it, or Return, Enter or Space while it has
// the focus, opens `url` and then emits `clicked` with whether the desktop accepted it.
class VideoCard : public QWidget {
  Q_OBJECT

 public:
  explicit VideoCard(int width = 440, QWidget* parent = nullptr,
                     const QString& url = SETUP_VIDEO_URL());

  QString url;
  int _w;
  int _h;
  QPixmap _thumb;
  double _hover = 0.0;
  double _target = 0.0;
  bool _down = false;
  QTimer* _timer = nullptr;

  // One step of the hover animation; the timer stops once the level has arrived.
  void _ease();
  void _activate();

 signals:
  void clicked(bool opened);

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* event) override;
};

// True when anything named MARKER exists in `appdir`.
bool check_setup_video_shown(const std::filesystem::path& appdir);
// Writes "shown" into MARKER in `appdir`; any failure is ignored.
void mark_setup_video_shown(const std::filesystem::path& appdir);

// The first-run screen: the card, a hint under it and, after a refused open, a row with the
// address to copy. It never closes by itself and cannot be escaped: "Continue to Setup" is
// the way on, through the check when the video was never opened.
class SetupVideoDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit SetupVideoDialog(QWidget* parent = nullptr);

  VideoCard* card = nullptr;
  QLabel* hint = nullptr;
  QWidget* link_row = nullptr;
  QLineEdit* link_box = nullptr;
  QPushButton* copy_btn = nullptr;
  bool _watched = false;
  // How long "Copied" stays on the copy button.
  int _copy_reset_ms = 1500;

  void _on_watched(bool opened = true);
  void _refit();
  void _copy_link();
  void _continue();
};

// The check before going on without the video: accepted for "Continue Without It", rejected
// with `watch_clicked` set for "Watch the Guide".
class SkipGuideDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit SkipGuideDialog(QWidget* parent = nullptr);

  bool watch_clicked = false;

  void _watch();
};

// Runs the first-run screen modally, then writes the flag whatever happened; a failure to
// build or run it prints "[SETUP VIDEO] Skipped: " and the reason.
void show_setup_video_dialog(const std::filesystem::path& appdir, QWidget* parent = nullptr);

// Puts the screen into program start's first-run chain: its flag test and the screen, which
// never ends the start. A build without a video never offers the screen.
void join_first_run_chain(vorlix_gui_qt::FirstRunSteps& steps);

namespace detail {
// For tests: what show_setup_video_dialog builds its screen with; empty goes back to the
// real one.
using DialogFactory = std::function<std::unique_ptr<SetupVideoDialog>(QWidget* parent)>;
void set_dialog_factory_for_testing(DialogFactory factory);
}  // namespace detail

// The small card of the routing sheets' footers, at `width` for `url`. The sheets treat any
// failure here as "no video part".
VideoCard* make_footer_card(int width, const QString& url, QWidget* parent = nullptr);
// Adds the routing sheets' video part to `footer`: the 128-px card of the method's chapter
// ("ab" or the mixed-output one) and the "Prefer to watch?" caption at `caption_stretch`,
// the spacing widened to 14; true when it added them, false (nothing added) in a build
// without a video. Throws, leaving `footer` as it was, when the card cannot be made.
bool add_footer_video(QBoxLayout* footer, bool ab, int caption_stretch);

namespace detail {
// For tests: what make_footer_card builds with; empty goes back to the real card.
using CardFactory = std::function<VideoCard*(int width, const QString& url, QWidget* parent)>;
void set_card_factory_for_testing(CardFactory factory);
}  // namespace detail

}  // namespace vorlix::setup_video_card
