// The glass look: cards over a blurred backdrop and over a plain dialog, the frames, the
// on/off pill in its states, the glass buttons and menus, the activity feed and its badge,
// and the hotkey caps.
#include <memory>

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/clock.h"
#include "main_window/glass/activity_feed.h"
#include "main_window/glass/activity_live_badge.h"
#include "main_window/glass/glass_frames.h"
#include "kit/glass_paint.h"
#include "main_window/glass/glass_styles.h"
#include "main_window/glass/hotkey_badges.h"
#include "main_window/glass/panel.h"
#include "screenshots/shots.h"

namespace g = vorlix::vorlix_gui_qt;
using namespace vorlix::screenshots;

namespace {

// A window that paints the sample backdrop and offers a blurred copy of it to the glass.
class BackdropWindow : public QWidget, public g::GlassBackdrop {
 public:
  BackdropWindow(int w, int h) {
    resize(w, h);
    std::unique_ptr<QWidget> sample(sample_window(w, h));
    sharp_ = sample->grab();
    // Down and up again: a cheap blur, enough to tell the glass from the window behind it.
    const QImage small = sharp_.toImage().scaled(w / 12, h / 12, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    blurred_ = QPixmap::fromImage(small.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  void _ensure_background_cache() override {}
  const QPixmap* glass_pixmap() const override { return &blurred_; }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, sharp_); }

 private:
  QPixmap sharp_, blurred_;
};

// A card with a few lines of content, titled unless `title` is empty.
g::Panel* card(const QString& title) {
  auto* panel = new g::Panel(title);
  for (const char* line : {"Microphone: USB Headset", "Headphones: Speakers", "Buffer: 30 s"}) {
    auto* l = new QLabel(QString::fromLatin1(line));
    l->setStyleSheet(QStringLiteral("color: #d0d4d0; font-size: 13px; background: transparent;"));
    panel->layout()->addWidget(l);
  }
  return panel;
}

// `widgets` side by side in `window` with a margin, the window shown and rendered.
QImage in_window(QWidget* window, const std::vector<QWidget*>& widgets) {
  auto* lay = new QHBoxLayout(window);
  lay->setContentsMargins(40, 40, 40, 40);
  lay->setSpacing(30);
  for (QWidget* w : widgets) lay->addWidget(w);
  return render_window(window);
}

// The pill at t = 0, 0.5 and 1 (columns) normal, hovered and disabled (rows).
class ToggleGrid : public QWidget {
 public:
  ToggleGrid() { resize(3 * 70, 3 * 36); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        p.save();
        p.translate(col * 70 + 6, row * 36 + 6);
        g::paint_toggle(p, 46, 24, col * 0.5, row == 1, row != 2);
        p.restore();
      }
  }
};

QImage menu_shot(bool attached) {
  QMenu menu;
  menu.setStyleSheet(g::_menu_qss(attached));
  menu.addAction(QStringLiteral("Open clip folder"));
  QAction* selected = menu.addAction(QStringLiteral("Export slot..."));
  menu.addAction(QStringLiteral("Import slot..."))->setEnabled(false);
  menu.addSeparator();
  menu.addAction(QStringLiteral("Quit"));
  menu.popup(QPoint(0, 0));
  QCoreApplication::processEvents();
  menu.setActiveAction(selected);
  QImage img = on_plate(&menu);
  menu.hide();
  return img;
}

// The feed with `lines` at rest, then `newest` added `after` seconds ago (when given).
QImage feed_shot(const std::vector<const char*>& lines, const char* newest = nullptr, double after = 1.0,
                 int width = 380) {
  vorlix::common::ManualClock clock;
  clock.install();
  g::ActivityFeed feed;
  feed.local_time = [] { return QTime(21, 14); };
  feed.resize(width, 330);
  for (const char* l : lines) feed.add_message(QString::fromUtf8(l));
  clock.advance(1.0);
  if (newest) {
    feed.add_message(QString::fromUtf8(newest));
    clock.advance(after);
  }
  return on_plate(&feed);
}

QImage badge_shot(bool live, int ticks) {
  g::ActivityLiveBadge badge([live] { return live; });
  for (int i = 0; i < ticks; ++i) badge._tick();
  return on_plate(&badge);
}

QImage hotkey_row(g::HotkeyBadge* badge) {
  return row_on_plate({badge, new g::HotkeyArrow, new g::SlotBadge}, 8);
}

const Register glass_shots([](const Register::Add& add) {
  add("glass_panels_backdrop", [] {
    BackdropWindow w(900, 360);
    return in_window(&w, {card(QStringLiteral("AUDIO DEVICES")), card(QString())});
  });
  add("glass_panel_dialog", [] {
    QDialog d;
    d.resize(460, 280);
    d.setStyleSheet(QStringLiteral("QDialog { background: #101210; }"));
    return in_window(&d, {card(QStringLiteral("AUDIO DEVICES"))});
  });
  add("glass_frames", [] {
    BackdropWindow w(700, 260);
    auto* frame = new g::CutCornerFrame;
    frame->setMinimumSize(300, 170);
    auto* pill = new g::detail::PillFrame;
    pill->setFixedSize(200, 32);
    auto* lay = new QHBoxLayout(pill);
    lay->setContentsMargins(14, 0, 14, 0);
    auto* status = new QLabel(QStringLiteral("ENGINE RUNNING"));
    status->setStyleSheet(QStringLiteral("color: #39FF14; font-weight: bold; background: transparent;"));
    status->setAlignment(Qt::AlignCenter);
    lay->addWidget(status);
    return in_window(&w, {frame, pill});
  });
  add("glass_toggles", [] {
    ToggleGrid grid;
    return on_plate(&grid);
  });
  add("glass_buttons", [] {
    std::vector<QWidget*> buttons;
    for (const char* kind : {"active", "idle", "slot", "slot_fav"}) {
      auto* b = new QPushButton(QString::fromLatin1(kind).toUpper());
      b->setStyleSheet(g::_glass_btn_qss(QString::fromLatin1(kind)));
      b->setMinimumSize(110, 36);
      buttons.push_back(b);
    }
    return row_on_plate(buttons);
  });
  add("glass_menu_attached", [] { return menu_shot(true); });
  add("glass_menu_free", [] { return menu_shot(false); });

  add("glass_feed_empty", [] { return feed_shot({}); });
  static const std::vector<const char*> every_kind = {
      "[21:02] Engine started",
      "[21:03] Recorded Profile 1, Slot 3",
      "[21:04] Played Profile 1, Slot 3",
      "[21:05] Paused Profile 1, Slot 3",
      "[21:06] Playback stopped",
      "[21:07] Slot 4 saved as favorite",
      "[21:08] Switched to Profile 2",
      "[21:09] Cable check: the virtual cable answered after a long wait of several seconds",
  };
  add("glass_feed_full", [] { return feed_shot(every_kind, "[21:10] Engine stopped"); });
  add("glass_feed_mid_slide", [] { return feed_shot(every_kind, "[21:10] Engine stopped", 0.15); });
  // A capture that kept the clip, newest and older, at the width the main window gives the feed.
  add("glass_feed_kept_capture", [] {
    return feed_shot({"[21:02] Engine started", "[21:03] Capture to Profile 1, Slot 1 heard nothing - clip kept",
                      "[21:04] Recorded to Profile 1, Slot 2"},
                     "[21:05] Capture to Profile 1, Slot 3 heard nothing - clip kept", 1.0, 256);
  });

  add("glass_live_badge_phase0", [] { return badge_shot(true, 0); });
  add("glass_live_badge_phase25", [] { return badge_shot(true, 10); });
  add("glass_live_badge_idle", [] { return badge_shot(false, 0); });

  add("glass_hotkey_assigned", [] { return hotkey_row(new g::HotkeyBadge(QStringLiteral("Num +"))); });
  add("glass_hotkey_unassigned", [] { return hotkey_row(new g::HotkeyBadge(QStringLiteral("Not set"), false)); });
  add("glass_hotkey_long", [] {
    return hotkey_row(new g::HotkeyBadge(QStringLiteral("Ctrl + Shift + Alt + Print Screen")));
  });
});

}  // namespace
