// The main window's controls on a dark background: the engine switch, the tabs, slot and
// profile buttons, the glow and auto-trim buttons, the logo mid-spin, a slider card and
// the two drop-downs closed and open.
#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/resources.h"
#include "main_window/controls/animated_profile_button.h"
#include "main_window/controls/auto_trim_button.h"
#include "main_window/controls/device_drop_down.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/controls/glow_button.h"
#include "main_window/controls/punch_logo.h"
#include "main_window/controls/slanted_tab_button.h"
#include "main_window/controls/slider_card.h"
#include "main_window/controls/slot_btn.h"
#include "kit/upload_drop_down.h"
#include "kit/wave_slider.h"
#include "main_window/glass/glass_styles.h"
#include "screenshots/shots.h"

namespace g = vorlix::vorlix_gui_qt;
using namespace vorlix::screenshots;

namespace {

// Every animated value is pinned so that the frame is repeatable. `_x` is written after
// `set_state`, so the picture shows the given position and not the one `set_state` left. The
// attention timer is stopped before `_phase` is written, because a later tick could move the phase
// on.
QImage engine_switch(bool on, double x, bool attention, double phase = 0.0) {
  g::EngineToggleSwitch s;
  s.set_state(on, false);
  s._x = x;
  s.set_attention(attention);
  s._attn_timer->stop();
  s._phase = phase;
  return on_plate(&s);
}

// Advances the spin by calling `_step` by hand, so the frame depends on the number of ticks and
// not on the machine's speed. With 0 ticks `spin` is never called and the logo stays as built. If
// either picture fails to load, the result is a null image.
QImage logo_after(int ticks) {
  auto picture = [](const char* name) {
    const QPixmap p(g::resource_path(QStringLiteral("images/") + QLatin1String(name)));
    // A null pixmap is passed through unscaled, and the check further down turns it into a null
    // image.
    return p.isNull() ? p : p.scaledToHeight(150, Qt::SmoothTransformation);
  };
  const QPixmap core = picture("logo_core.png");
  const QPixmap ring = picture("logo_ring.png");
  if (core.isNull() || ring.isNull()) return {};
  g::PunchLogo logo(core, ring);
  if (ticks > 0) {
    logo.spin();
    for (int i = 0; i < ticks; ++i) logo._step();
  }
  return on_plate(&logo);
}

// 0.4 counts as the card's own starting size: `setGreenSize` is skipped for it, so that shot shows
// the card just as `make_slider_card` built it. Another value, such as 0.6, goes through the
// setter.
QImage slider_card(double green) {
  std::unique_ptr<g::SliderCard> card(g::make_slider_card(QStringLiteral("RECORDING DURATION"), 1, 30, 12,
                                                          QStringLiteral(" s")));
  card->resize(360, card->sizeHint().height());
  if (green != 0.4) card->slider->setGreenSize(green);
  return on_plate(card.get());
}

// A dark window holding `drop` (at 320 px wide), shown; with `open` its list is opened and
// drawn onto the picture where it stands on the screen, since it is a window of its own.
QImage drop_down_shot(QWidget* drop, const std::function<void()>& open) {
  // Adding `drop` to this window's layout makes it the window's child, so it is deleted when the
  // window goes out of scope. Callers pass a bare `new` and must not delete it.
  QWidget window;
  window.setStyleSheet(QStringLiteral("background: #0e0f0e;"));
  auto* lay = new QVBoxLayout(&window);
  lay->setContentsMargins(16, 16, 16, 16);
  drop->setFixedSize(320, 34);
  lay->addWidget(drop);
  lay->addStretch();
  // The drop-down plus the 16 px margins on both sides: 320 + 32 = 352 wide and 34 + 32 = 66 high.
  window.resize(352, 66);
  window.show();
  // Lets the window get its place on the screen before the list opens and positions are read.
  QCoreApplication::processEvents();
  QListWidget* list = nullptr;
  if (open) {
    open();
    QCoreApplication::processEvents();
    // The list is found as a visible top-level QListWidget, and the last match wins. Another
    // visible list window in the program would be a candidate too.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* l = qobject_cast<QListWidget*>(w); l && l->isVisible()) list = l;
    if (!list) return {};
  }
  // Both rectangles are in screen coordinates, so their union is the picture's area. With the
  // window at (100, 100), 352 x 66, and a list at (116, 152), 320 x 200, the area starts at (100,
  // 100) and measures 352 x 252. Subtracting its top left turns screen positions into picture
  // positions.
  QRect area = window.geometry();
  if (list) area |= list->frameGeometry();
  QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
  // The same colour as the style sheet's #0e0f0e. It has to be filled in here because the render
  // below draws without the window background, and the area beside an open list belongs to no
  // widget.
  img.fill(QColor(14, 15, 14));
  window.render(&img, window.geometry().topLeft() - area.topLeft(), QRegion(), QWidget::DrawChildren);
  if (list) {
    QImage top(list->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it to transparent lets the window show through
    // wherever the list paints nothing.
    top.fill(Qt::transparent);
    list->render(&top, QPoint(), QRegion(), QWidget::DrawChildren);
    // The temporary painter ends with this statement, so `img` is no longer being painted on when
    // it is returned.
    QPainter(&img).drawImage(list->geometry().topLeft() - area.topLeft(), top);
    // Keeps this list out of the search for visible lists in a later shot.
    list->hide();
  }
  return img;
}

QStringList upload_targets() {
  return {QStringLiteral("Profile 1, Slot 1"), QStringLiteral("Profile 1, Slot 2"), QStringLiteral("Profile 2, Slot 1"),
          QStringLiteral("Profile 2, Slot 2")};
}

// The names are far too long for the 320 px box, so the shots show how the control deals with
// overlong text. With `n` = 0 the list is empty.
QStringList devices(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i)
    out << QStringLiteral("Microphone %1 (USB Audio Device with a very long name, analog stereo input)").arg(i + 1);
  return out;
}

QImage upload(bool open) {
  auto* d = new g::UploadDropDown(upload_targets());
  d->setCurrentIndex(1);
  // The lambda is wrapped in std::function because the two branches of the conditional need a
  // common type. `nullptr` then becomes an empty function, which `drop_down_shot` takes as "leave
  // it closed".
  return drop_down_shot(d, open ? std::function<void()>([d] { d->_show_popup(); }) : nullptr);
}

QImage device(int n, int current, bool open) {
  auto* d = new g::DeviceDropDown;
  d->setItems(devices(n), current);
  return drop_down_shot(d, open ? std::function<void()>([d] { d->_show_popup(); }) : nullptr);
}

// Each picture is registered as a lambda, so its widgets are built when the shot is called. They
// need a running QApplication, which does not exist yet while namespace-scope objects are being
// built.
const Register controls_shots([](const Register::Add& add) {
  add("controls_engine_off", [] { return engine_switch(false, 0.0, false); });
  add("controls_engine_on", [] { return engine_switch(true, 1.0, false); });
  add("controls_engine_mid_slide_ring", [] { return engine_switch(true, 0.45, true); });
  add("controls_engine_off_ring_full", [] { return engine_switch(false, 0.0, true, 0.25); });
  add("controls_engine_console_on", [] {
    g::EngineToggleSwitch s;
    s.setFixedSize(38, 20);
    s.set_state(true, false);
    return on_plate(&s);
  });

  add("controls_tabs", [] {
    // Placed by hand: a box layout takes a negative spacing for "the style's default".
    QWidget bar;
    const char* labels[] = {"HOME", "SETTINGS", "CONSOLE"};
    for (int i = 0; i < 3; ++i) {
      auto* tab = new g::SlantedTabButton(QString::fromLatin1(labels[i]), &bar);
      // Neighbours overlap by 8 px: with tabs 120 px wide, they would stand at 0, 112 and 224.
      tab->move(i * (tab->width() - 8), 0);
      if (i == 0) tab->set_active(true);
      tab->is_hovered = i == 1;
    }
    // Without a layout the bar has no size of its own, so it is fitted around the placed tabs.
    bar.resize(bar.childrenRect().size());
    bar.show();  // a tab cuts only visible neighbours out of its shape
    QCoreApplication::processEvents();
    return on_plate(&bar);
  });
  add("controls_slot_buttons", [] { return row_on_plate({new g::SlotBtn(7), new g::SlotBtn(8, true), new g::SlotBtn(0)}); });
  add("controls_profile_buttons", [] {
    auto* active = new g::AnimatedProfileButton(QStringLiteral("PROFILE 1"));
    active->setStyleSheet(g::_glass_btn_qss(QStringLiteral("active")));
    auto* lap = new g::AnimatedProfileButton(QStringLiteral("PROFILE 2"));
    lap->setStyleSheet(g::_glass_btn_qss(QStringLiteral("idle")));
    lap->start_border_animation();
    // The animation is started and then frozen at a fixed offset, so the border looks the same on
    // every run.
    lap->border_timer->stop();
    lap->border_offset = 0.2;
    for (auto* b : {active, lap}) b->setMinimumSize(130, 38);
    return row_on_plate({active, lap});
  });
  add("controls_glow_and_auto_trim", [] {
    auto* glow = new g::GlowButton(QStringLiteral("OPEN FOLDER"));
    auto* trim = new g::AutoTrimButton(QStringLiteral("AUTO-TRIM: OFF"));
    trim->setStyleSheet(g::_glass_btn_qss(QStringLiteral("idle")));
    trim->glow_opacity = 180;
    trim->_update_text_shadow();
    // The casts give both buttons one type, without which the braced list could not be deduced.
    for (QWidget* b : {static_cast<QWidget*>(glow), static_cast<QWidget*>(trim)}) b->setMinimumSize(150, 38);
    return row_on_plate({glow, trim}, 24);
  });

  add("controls_logo_rest", [] { return logo_after(0); });
  add("controls_logo_spin", [] { return logo_after(30); });
  add("controls_logo_band", [] { return logo_after(100); });

  add("controls_slider_card", [] { return slider_card(0.4); });
  add("controls_slider_card_grown", [] { return slider_card(0.6); });

  add("controls_upload_closed", [] { return upload(false); });
  add("controls_upload_open", [] { return upload(true); });
  add("controls_device_closed", [] { return device(12, 2, false); });
  add("controls_device_open", [] { return device(12, 2, true); });
  // The index 0 points at no entry here. If no list window becomes visible, the shot is a null
  // image.
  add("controls_device_open_empty", [] { return device(0, 0, true); });
});

}  // namespace
