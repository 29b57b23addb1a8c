// Dragging a frameless window by its surface, and the blurred backdrop over a window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <QImage>
#include <QPixmap>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace detail {

void drag_press(QWidget* window, QMouseEvent* e, std::optional<QPoint>& drag_from) {
  if (e->button() == Qt::LeftButton)
    drag_from = e->globalPosition().toPoint() - window->frameGeometry().topLeft();
}

void drag_move(QWidget* window, QMouseEvent* e, const std::optional<QPoint>& drag_from) {
  if (drag_from && (e->buttons() & Qt::LeftButton)) window->move(e->globalPosition().toPoint() - *drag_from);
}

void blur_show(QWidget* popup, QWidget* blur_parent, QPointer<QWidget>& overlay) {
  if (!blur_parent || overlay) return;
  try {
    overlay = _create_blur_overlay(blur_parent);
    if (overlay) overlay->raise();
    popup->raise();
  } catch (...) {
    overlay = nullptr;
  }
}

void blur_drop(QPointer<QWidget>& overlay) {
  QWidget* laid = overlay;
  overlay = nullptr;
  _remove_overlay(laid);
}

}  // namespace detail

namespace {

constexpr double kBlurSigma = 6.0;
constexpr double kBrightness = 0.75;

// Widths of three box blurs whose succession approximates a Gaussian of deviation `sigma`.
std::array<int, 3> box_widths(double sigma) {
  constexpr int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m_ideal =
      (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
  const int m = static_cast<int>(std::lround(m_ideal));
  std::array<int, 3> widths{};
  for (int i = 0; i < n; ++i) widths[static_cast<std::size_t>(i)] = i < m ? lower : upper;
  return widths;
}

// Box passes of the given odd widths along every row, edges repeated. Each row is blurred
// in a padded scratch line that stays in the cache.
void blur_rows(std::uint8_t* pixels, int w, int h, const std::array<int, 3>& widths) {
  const int rmax = *std::max_element(widths.begin(), widths.end()) / 2;
  std::vector<std::uint8_t> pad(static_cast<std::size_t>(w + 2 * rmax + 1) * 4);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * w * 4;
    for (int width : widths) {
      const int r = width / 2;
      const std::uint32_t mul = static_cast<std::uint32_t>(std::lround(65536.0 / width));
      // pad = r copies of the first pixel, the row, r + 1 copies of the last pixel.
      std::uint8_t* p = pad.data();
      for (int i = 0; i < r; ++i) std::memcpy(p + i * 4, row, 4);
      std::memcpy(p + r * 4, row, static_cast<std::size_t>(w) * 4);
      for (int i = 0; i <= r; ++i) std::memcpy(p + (r + w + i) * 4, row + (w - 1) * 4, 4);
      std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (int i = 0; i < width; ++i) {
        s0 += p[i * 4];
        s1 += p[i * 4 + 1];
        s2 += p[i * 4 + 2];
        s3 += p[i * 4 + 3];
      }
      const std::uint8_t* add = p + width * 4;
      const std::uint8_t* sub = p;
      std::uint8_t* out = row;
      for (int x = 0; x < w; ++x, add += 4, sub += 4, out += 4) {
        out[0] = static_cast<std::uint8_t>((s0 * mul + 32768) >> 16);
        out[1] = static_cast<std::uint8_t>((s1 * mul + 32768) >> 16);
        out[2] = static_cast<std::uint8_t>((s2 * mul + 32768) >> 16);
        out[3] = static_cast<std::uint8_t>((s3 * mul + 32768) >> 16);
        s0 += add[0] - sub[0];
        s1 += add[1] - sub[1];
        s2 += add[2] - sub[2];
        s3 += add[3] - sub[3];
      }
    }
  }
}

// One box pass of odd `width` down the columns, all columns at once (row by row, so the
// memory is read in order), edges repeated.
void box_columns(const std::uint8_t* src, std::uint8_t* dst, int w, int h, int width, std::vector<std::uint32_t>& sum) {
  const int r = width / 2;
  const std::uint32_t mul = static_cast<std::uint32_t>(std::lround(65536.0 / width));
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  sum.assign(stride, 0);
  std::uint32_t* __restrict s = sum.data();
  const auto row = [&](int y) { return src + static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * stride; };
  for (std::size_t i = 0; i < stride; ++i) s[i] = static_cast<std::uint32_t>(r + 1) * src[i];
  for (int k = 1; k <= r; ++k) {
    const std::uint8_t* in = row(k);
    for (std::size_t i = 0; i < stride; ++i) s[i] += in[i];
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* __restrict out = dst + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* __restrict add = row(y + r + 1);
    const std::uint8_t* __restrict sub = row(y - r);
    for (std::size_t i = 0; i < stride; ++i) {
      out[i] = static_cast<std::uint8_t>((s[i] * mul + 32768) >> 16);
      s[i] += add[i] - sub[i];
    }
  }
}

// Each 2 x 2 block of `src` (w x h, rows packed) averaged into one pixel of `dst`
// ((w + 1) / 2 x (h + 1) / 2); an odd last row or column repeats itself.
void halve(const std::uint8_t* src, int w, int h, std::uint8_t* dst) {
  const int hw = (w + 1) / 2, hh = (h + 1) / 2;
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < hh; ++y) {
    const std::uint8_t* r0 = src + static_cast<std::size_t>(2 * y) * stride;
    const std::uint8_t* r1 = src + static_cast<std::size_t>(std::min(2 * y + 1, h - 1)) * stride;
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * hw * 4;
    for (int x = 0; x < hw; ++x) {
      const int a = 2 * x * 4, b = std::min(2 * x + 1, w - 1) * 4;
      for (int c = 0; c < 4; ++c)
        out[x * 4 + c] = static_cast<std::uint8_t>((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) >> 2);
    }
  }
}

// `half` ((w + 1) / 2 x (h + 1) / 2) brought back to w x h by bilinear interpolation (each
// output pixel from its four nearest half pixels, weights 9, 3, 3, 1 / 16), with red, green
// and blue darkened through `dim`, into `out`.
void double_and_darken(const std::uint8_t* half, int w, int h, const std::uint8_t (&dim)[256], QImage& out) {
  const int hw = (w + 1) / 2, hh = (h + 1) / 2;
  const std::size_t hstride = static_cast<std::size_t>(hw) * 4;
  std::vector<std::uint16_t> col(hstride);  // 3 x nearest row + 1 x next nearest row
  for (int y = 0; y < h; ++y) {
    const int i = y / 2;
    const int j = std::clamp(y % 2 == 0 ? i - 1 : i + 1, 0, hh - 1);
    const std::uint8_t* ri = half + static_cast<std::size_t>(i) * hstride;
    const std::uint8_t* rj = half + static_cast<std::size_t>(j) * hstride;
    for (std::size_t k = 0; k < hstride; ++k) col[k] = static_cast<std::uint16_t>(3 * ri[k] + rj[k]);
    std::uint8_t* line = out.scanLine(y);
    // Output pixels 2k and 2k + 1 both lean on half pixel k, towards k - 1 and k + 1.
    for (int k = 0; k < hw; ++k) {
      const std::uint16_t* mid = col.data() + static_cast<std::size_t>(k) * 4;
      const std::uint16_t* left = col.data() + static_cast<std::size_t>(std::max(k - 1, 0)) * 4;
      const std::uint16_t* right = col.data() + static_cast<std::size_t>(std::min(k + 1, hw - 1)) * 4;
      // Everything is read before the first byte is written: byte stores may alias.
      const int m0 = 3 * mid[0] + 8, m1 = 3 * mid[1] + 8, m2 = 3 * mid[2] + 8, m3 = 3 * mid[3] + 8;
      const std::uint8_t l0 = dim[(m0 + left[0]) >> 4], l1 = dim[(m1 + left[1]) >> 4], l2 = dim[(m2 + left[2]) >> 4];
      const auto l3 = static_cast<std::uint8_t>((m3 + left[3]) >> 4);
      const std::uint8_t r0 = dim[(m0 + right[0]) >> 4], r1 = dim[(m1 + right[1]) >> 4], r2 = dim[(m2 + right[2]) >> 4];
      const auto r3 = static_cast<std::uint8_t>((m3 + right[3]) >> 4);
      std::uint8_t* o = line + static_cast<std::size_t>(2 * k) * 4;
      o[0] = l0;
      o[1] = l1;
      o[2] = l2;
      o[3] = l3;
      if (2 * k + 1 < w) {
        o[4] = r0;
        o[5] = r1;
        o[6] = r2;
        o[7] = r3;
      }
    }
  }
}

}  // namespace

// A blur this wide keeps nothing finer than a few pixels, so it runs at half resolution
// (half the deviation, three box passes each way) and is interpolated back: the same picture
// for a quarter of the work.
QImage detail::gaussian_blur(const QImage& snapshot, double sigma, double brightness) {
  const QImage src = snapshot.convertToFormat(QImage::Format_RGBA8888);
  if (src.isNull() || src.width() <= 0 || src.height() <= 0) return {};
  const int w = src.width(), h = src.height();
  const int hw = (w + 1) / 2, hh = (h + 1) / 2;
  std::vector<std::uint8_t> packed;
  const std::uint8_t* pixels = src.constBits();
  if (src.bytesPerLine() != static_cast<qsizetype>(w) * 4) {
    packed.resize(static_cast<std::size_t>(w) * 4 * h);
    for (int y = 0; y < h; ++y) std::memcpy(packed.data() + static_cast<std::size_t>(y) * w * 4, src.constScanLine(y), static_cast<std::size_t>(w) * 4);
    pixels = packed.data();
  }
  std::vector<std::uint8_t> a(static_cast<std::size_t>(hw) * 4 * hh);
  std::vector<std::uint8_t> b(a.size());
  halve(pixels, w, h, a.data());
  std::vector<std::uint32_t> sums;
  const auto widths = box_widths(sigma / 2);
  blur_rows(a.data(), hw, hh, widths);
  box_columns(a.data(), b.data(), hw, hh, widths[0], sums);
  box_columns(b.data(), a.data(), hw, hh, widths[1], sums);
  box_columns(a.data(), b.data(), hw, hh, widths[2], sums);
  std::uint8_t dim[256];
  for (int v = 0; v < 256; ++v) dim[v] = static_cast<std::uint8_t>(std::clamp(std::lround(v * brightness), 0L, 255L));
  QImage out(w, h, QImage::Format_RGBA8888);
  if (out.isNull()) return {};
  double_and_darken(b.data(), w, h, dim, out);
  return out;
}

namespace {

QWidget* blurred_picture(QWidget* parent) {
  const QPixmap pixmap = detail::backdrop_pixmap(parent->grab());
  if (pixmap.isNull()) return nullptr;
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  label->setGeometry(parent->rect());
  label->show();
  label->raise();
  return label;
}

}  // namespace

QPixmap detail::backdrop_pixmap(const QPixmap& snapshot) {
  if (snapshot.isNull()) return QPixmap();
  const QImage picture = gaussian_blur(snapshot.toImage(), kBlurSigma, kBrightness);
  if (picture.isNull()) return QPixmap();
  QPixmap pixmap = QPixmap::fromImage(picture);
  if (pixmap.isNull()) return QPixmap();
  pixmap.setDevicePixelRatio(snapshot.devicePixelRatio());
  return pixmap;
}

QWidget* _create_blur_overlay(QWidget* parent) {
  if (!parent) return nullptr;
  QWidget* overlay = nullptr;
  try {
    overlay = blurred_picture(parent);
  } catch (const std::bad_alloc&) {
    overlay = nullptr;
  }
  if (overlay) return overlay;
  auto* veil = new QWidget(parent);
  veil->setGeometry(parent->rect());
  veil->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 160);"));
  veil->show();
  veil->raise();
  return veil;
}

void _remove_overlay(QWidget* overlay) {
  if (!overlay) return;
  overlay->hide();
  overlay->setParent(nullptr);
  overlay->deleteLater();
}

}  // namespace vorlix::popup_kit
