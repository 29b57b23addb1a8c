// Where the overlay window sits: the screen under a point, the pull back onto a screen, the
// corner snap, the drag with edge snapping, the stored position and the context menu. The
// visible sheet lies PAD (times the scale) inside the window, so every placement aligns the
// sheet, not the window, with the screen.
#include <cmath>

#include <QAction>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include "app/config.h"
#include "common/pyformat.h"
#include "overlay/overlay_window.h"

namespace vorlix::overlay_ui {

namespace {

constexpr int SNAP = 14;       // pixels from a screen edge at which a drag snaps to it
constexpr int MIN_OVERLAP = 30;  // pixels of the screen under the centre that must be covered

int trunc(double v) { return static_cast<int>(common::trunc_to_int(v).value_or(0)); }

const QString MENU_QSS = QStringLiteral(
    "QMenu { background: #121412; border: 1px solid #2a2e2a; padding: 4px; color: #e8e8e8; font: 12px 'Segoe UI'; }"
    "QMenu::item { padding: 6px 22px 6px 14px; border-radius: 3px; }"
    "QMenu::item:selected { background: rgba(57,255,20,0.16); }"
    "QMenu::separator { height: 1px; background: #262a26; margin: 4px 6px; }");

}  // namespace

ScreenSeam qt_screens() {
  ScreenSeam s;
  s.area_at = [](const QPoint& pt) -> std::optional<QRect> {
    if (QScreen* screen = QGuiApplication::screenAt(pt)) return screen->availableGeometry();
    return std::nullopt;
  };
  s.primary_area = []() -> std::optional<QRect> {
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
    return std::nullopt;
  };
  return s;
}

std::optional<QRect> OverlayWindow::_screen_for(const QPoint& pt) const {
  if (screens_.area_at)
    if (auto area = screens_.area_at(pt)) return area;
  return screens_.primary_area ? screens_.primary_area() : std::nullopt;
}

void OverlayWindow::_clamp_to_screen() {
  const QRect frame(pos(), size());
  std::optional<QRect> area = _screen_for(frame.center());
  if (!area) return;
  const QRect overlap = area->intersected(frame);
  if (overlap.width() < MIN_OVERLAP || overlap.height() < MIN_OVERLAP) {
    if (auto primary = screens_.primary_area ? screens_.primary_area() : std::nullopt) area = primary;
  }
  const int x = std::max(area->left(), std::min(frame.x(), area->right() + 1 - frame.width()));
  const int y = std::max(area->top(), std::min(frame.y(), area->bottom() + 1 - frame.height()));
  if (QPoint(x, y) != pos()) move(x, y);
}

void OverlayWindow::snap_to_corner(const QString& corner, int margin) {
  const std::optional<QRect> area = _screen_for(QRect(pos(), size()).center());
  if (!area) return;
  const double inset = PAD * opt_int("scale") / 100.0;
  const bool top = corner.startsWith(QLatin1Char('t'));
  const bool left = corner.size() > 1 && corner[1] == QLatin1Char('l');
  const double x = left ? area->left() + margin - inset : area->right() + 1 - width() - margin + inset;
  const double y = top ? area->top() + margin - inset : area->bottom() + 1 - height() - margin + inset;
  move(trunc(x), trunc(y));
  _save_position();
}

void OverlayWindow::_save_position() {
  vorlix_gui_qt::Config& cfg = *parent_gui.cfg;
  const int px = x(), py = y();
  if (cfg.edit_data([&](common::json& d) {
        d["overlay_x"] = px;
        d["overlay_y"] = py;
      }) &&
      cfg.save())
    return;
  // Refused by the store (a backup import runs, and says so): the overlay goes back to where
  // the stored settings have it, so that it never stands where nothing will keep it.
  move(detail::stored_coordinate(cfg.get("overlay_x", 100)), detail::stored_coordinate(cfg.get("overlay_y", 100)));
  _clamp_to_screen();
}

void OverlayWindow::enterEvent(QEnterEvent* e) {
  _last_interact = wall_();
  OverlayView::enterEvent(e);
}

void OverlayWindow::mousePressEvent(QMouseEvent* e) {
  _last_interact = wall_();
  if (e->button() == Qt::LeftButton && !opt_bool("locked")) {
    _drag_from = e->globalPosition().toPoint() - pos();
    _moved = false;
    e->accept();
  } else {
    e->ignore();
  }
}

void OverlayWindow::mouseMoveEvent(QMouseEvent* e) {
  if (!_drag_from || !(e->buttons() & Qt::LeftButton)) {
    e->ignore();
    return;
  }
  const QPoint cursor = e->globalPosition().toPoint();
  QPoint to = cursor - *_drag_from;
  // The screen under the cursor, not the one under the window.
  if (const std::optional<QRect> area = _screen_for(cursor)) {
    const double inset = PAD * opt_int("scale") / 100.0;
    const double left = area->left(), right = area->right() + 1, top = area->top(), bottom = area->bottom() + 1;
    if (std::abs(to.x() + inset - left) < SNAP)
      to.setX(trunc(left - inset));
    else if (std::abs(to.x() + width() - inset - right) < SNAP)
      to.setX(trunc(right - width() + inset));
    if (std::abs(to.y() + inset - top) < SNAP)
      to.setY(trunc(top - inset));
    else if (std::abs(to.y() + height() - inset - bottom) < SNAP)
      to.setY(trunc(bottom - height() + inset));
  }
  move(to);
  _moved = true;
  e->accept();
}

void OverlayWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (_drag_from && e->button() == Qt::LeftButton) {
    _drag_from.reset();
    if (_moved) _save_position();
    e->accept();
  } else {
    e->ignore();
  }
}

void OverlayWindow::contextMenuEvent(QContextMenuEvent* e) {
  QPointer<OverlayWindow> self(this);
  auto* menu = new QMenu(this);
  menu->setStyleSheet(MENU_QSS);
  const bool card = opt_text("layout") == QLatin1String("card");
  QAction* layout_item = menu->addAction(card ? QStringLiteral("Switch to bar") : QStringLiteral("Switch to card"));
  QAction* settings_item = menu->addAction(QStringLiteral("Overlay settings..."));
  menu->addSeparator();
  QAction* lock_item = menu->addAction(QStringLiteral("Lock position (click-through)"));
  QAction* hide_item = menu->addAction(QStringLiteral("Hide  (") + registered_key.toUpper() + QStringLiteral(")"));
  QAction* chosen = run_menu ? run_menu(menu, e->globalPos()) : menu->exec(e->globalPos());
  if (!self) return;
  menu->deleteLater();
  if (!chosen) return;
  if (chosen == layout_item) {
    parent_gui.cfg->set("overlay_layout", card ? "bar" : "card");
    apply_options();
  } else if (chosen == settings_item) {
    if (parent_gui.open_overlay_config) parent_gui.open_overlay_config();
  } else if (chosen == lock_item) {
    parent_gui.cfg->set("overlay_locked", true);
    apply_options();
  } else if (chosen == hide_item) {
    hide();
  }
}

}  // namespace vorlix::overlay_ui
