// The tour's pictures of its host (a sharp one for the hole, a blurred one for the rest),
// bringing a step's part of the host into view, and finding a step's target.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <QCoreApplication>
#include <QImage>

#include "app/tour_host.h"
#include "kit/popup_kit.h"
#include "tour/gui_tour.h"
#include "common/print_line.h"

namespace vorlix::gui_tour {

namespace detail {

BlurFn& blur_function() {
  static BlurFn fn = [](const QImage& rgba, double sigma) { return popup_kit::detail::gaussian_blur(rgba, sigma); };
  return fn;
}

void report(const QString& line) { common::print_line(line); }

QString error_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace detail

namespace {

constexpr double kGrow = 6;

TourHost* host_of(QWidget* w) { return dynamic_cast<TourHost*>(w); }

// Where `w` lies in `host`'s coordinates; none when it is not inside the host.
std::optional<QPoint> position_in(QWidget* host, QWidget* w) {
  if (!host || !w || !host->isAncestorOf(w)) return std::nullopt;
  return w->mapTo(host, QPoint(0, 0));
}

}  // namespace

QPixmap _blur_pixmap(const QPixmap& pixmap, double radius) {
  if (pixmap.isNull()) return pixmap;
  try {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) throw std::runtime_error("the picture could not be read");
    const QImage blurred = detail::blur_function()(image, radius);
    if (blurred.isNull() || blurred.size() != image.size())
      throw std::runtime_error("the picture could not be blurred");
    QPixmap out = QPixmap::fromImage(blurred);
    if (out.isNull()) throw std::runtime_error("the blurred picture could not be made");
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    return out;
  } catch (...) {
    detail::report(QStringLiteral("[TOUR] blur unavailable: ") + detail::error_text());
    return pixmap;
  }
}

std::optional<QRect> _tab_buttons_rect(QWidget* mw) {
  TourHost* host = host_of(mw);
  if (!host) return std::nullopt;
  QRect r;
  for (QWidget* b : host->tour_tab_buttons()) {
    if (const auto at = position_in(mw, b)) r = r.united(QRect(*at, b->size()));
  }
  if (r.isEmpty()) return std::nullopt;
  return r;
}

bool GuidedTourOverlay::_ensure_backdrop(int tab) {
  if (_sharp.count(tab)) return true;
  QPointer<GuidedTourOverlay> self(this);
  hide();
  QCoreApplication::processEvents();
  if (!self) return false;
  try {
    if (!main_window) throw std::runtime_error("the window is gone");
    const QPixmap sharp = main_window->grab();
    if (sharp.isNull()) throw std::runtime_error("the window has no area to take");
    const QPixmap blurred = _blur_pixmap(sharp, 6);
    _sharp[tab] = sharp;
    _blur[tab] = blurred;
  } catch (...) {
    _sharp.erase(tab);
    _blur.erase(tab);
    detail::report(QStringLiteral("[TOUR] grab failed: ") + detail::error_text());
  }
  show();
  raise();
  setFocus();
  return true;
}

bool GuidedTourOverlay::_show_tab(std::optional<int> tab) {
  QPointer<GuidedTourOverlay> self(this);
  if (_custom) {
    const std::function<void(QWidget*)> before = _steps.at(static_cast<std::size_t>(_step)).before;
    if (before) {
      try {
        before(main_window);
      } catch (...) {
        detail::report(QStringLiteral("[TOUR] step hook failed: ") + detail::error_text());
      }
    }
    QCoreApplication::processEvents();
    if (!self) return false;
    _tab_shown = _step;
    _sharp.erase(_step);
    _blur.erase(_step);
    return _ensure_backdrop(_step);
  }
  const int want = tab ? *tab : _tab_shown.value_or(0);
  if (_tab_shown != want) {
    try {
      TourHost* host = host_of(main_window);
      if (!host || !host->has_tab_switch()) throw std::runtime_error("the window has no tabs to switch");
      host->switch_tab(want);
    } catch (...) {
      detail::report(QStringLiteral("[TOUR] tab switch failed: ") + detail::error_text());
    }
    QCoreApplication::processEvents();
    if (!self) return false;
  }
  _tab_shown = want;
  return _ensure_backdrop(want);
}

ResolvedTarget GuidedTourOverlay::_resolve_target(const StepTarget& target) {
  if (std::holds_alternative<std::monostate>(target)) return {};
  QString printed = QStringLiteral("<function>");
  try {
    if (const auto* fn = std::get_if<TargetFn>(&target)) {
      if (!*fn) throw std::runtime_error("empty function");
      return (*fn)(main_window);
    }
    const QString& name = std::get<QString>(target);
    printed = QLatin1Char('\'') + name + QLatin1Char('\'');
    const TourHost* host = host_of(main_window);
    const auto found = host ? host->tour_target(name) : std::nullopt;
    if (!found) throw std::runtime_error("no such target");
    return *found;
  } catch (...) {
    detail::report(QStringLiteral("[TOUR] target ") + printed + QStringLiteral(" unavailable: ") +
                   detail::error_text());
    return {};
  }
}

QRectF GuidedTourOverlay::_spotlight_rect(const ResolvedTarget& target) const {
  const QRectF bounds(0, 0, width(), height());
  QRectF r;
  if (const auto* rect = std::get_if<QRect>(&target)) {
    r = QRectF(*rect).adjusted(-kGrow, -kGrow, kGrow, kGrow).intersected(bounds);
  } else if (const auto* w = std::get_if<QPointer<QWidget>>(&target)) {
    QWidget* widget = *w;
    if (widget && widget->isVisible()) {
      if (const auto at = position_in(main_window, widget))
        r = QRectF(at->x() - kGrow, at->y() - kGrow, widget->width() + 2 * kGrow, widget->height() + 2 * kGrow)
                .intersected(bounds);
    }
  }
  return r.isEmpty() ? QRectF() : r;
}

}  // namespace vorlix::gui_tour
