// Draws the listen guide's animation, resources/images/cable_listen.gif (see
// scripts/make_cable_listen_gif): a looping walk through the four steps of finding the cable
// setup's loopback, the stream "CABLE-B Output (VB-Audio Cable B)" that records from CABLE-B's
// monitor, in a mock-up of the volume control (PulseAudio Volume Control's tabs and rows), and
// playing it on the headset. Qt reads GIF but cannot write it, so the frames are quantised to a fixed
// palette and written by the small GIF89a encoder below.
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// encode writes this size for the file and for each frame without looking at the image, so a frame
// must be exactly W by H; blank() sees to that.
constexpr int W = 808;
constexpr int H = 454;

const QColor kNeon(57, 255, 20);
const QColor kBg(0x0c, 0x0c, 0x0c);
const QColor kWindow(0x1c, 0x1d, 0x1f);
const QColor kPanel(0x26, 0x28, 0x2b);
const QColor kText(0xe8, 0xe8, 0xe8);
const QColor kDim(0x9a, 0x9e, 0x9a);

// The loopback's two streams, as the cable setup names them, and the monitor it records from.
const QString kStream = QStringLiteral("CABLE-B Output (VB-Audio Cable B)");
const QString kMonitor = QStringLiteral("Monitor of CABLE-B Input (VB-Audio Cable B)");

// --- Palette ---

std::vector<QRgb> make_palette() {
  // The three groups give 216 + 24 + 16 = 256 colours, just what a one-byte index can name. Adding
  // a colour means taking another out.
  std::vector<QRgb> pal;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) pal.push_back(qRgb(r * 51, g * 51, b * 51));
  for (int i = 0; i < 24; ++i) {
    // Greys from 8 to 238 in steps of 10, finer than the cube's steps of 51, for the dark panels.
    const int v = 8 + i * 10;
    pal.push_back(qRgb(v, v, v));
  }
  // The accent over the dark background, for its edges and glows.
  for (int i = 1; i <= 16; ++i) {
    const double t = i / 16.0;
    // Blends from the dark background to the accent: i = 8 gives (34, 133, 16) and i = 16 gives
    // kNeon exactly, at index 255.
    pal.push_back(qRgb(int(12 + (57 - 12) * t), int(12 + (255 - 12) * t), int(12 + (20 - 12) * t)));
  }
  return pal;
}

// Gives one palette index for each pixel, row by row. The search through the palette runs once per
// distinct colour and the cache answers the rest. The image must have 32-bit pixels, or the cast
// of its lines would read wrong values; encode converts it first.
std::vector<std::uint8_t> quantise(const QImage& img, const std::vector<QRgb>& pal) {
  std::unordered_map<QRgb, std::uint8_t> cache;
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t(img.width()) * img.height());
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // The top byte of an RGB32 pixel is no part of the colour; setting it gives equal colours
      // one cache key.
      const QRgb c = line[x] | 0xff000000u;
      auto it = cache.find(c);
      if (it == cache.end()) {
        int best = 0;
        long best_d = -1;
        for (std::size_t i = 0; i < pal.size(); ++i) {
          const long dr = qRed(c) - qRed(pal[i]), dg = qGreen(c) - qGreen(pal[i]), db = qBlue(c) - qBlue(pal[i]);
          // A weighted distance in which green counts most and blue least, roughly as the eye
          // does. kBg (12, 12, 12) lies 9 * 16 = 144 from grey 8 and 9 * 36 = 324 from grey 18, so
          // it becomes grey 8. On a tie the lower index stays.
          const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
          if (best_d < 0 || d < best_d) best_d = d, best = int(i);
        }
        it = cache.emplace(c, std::uint8_t(best)).first;
      }
      out.push_back(it->second);
    }
  }
  return out;
}

// --- GIF89a writer ---

class BitWriter {
 public:
  // Packs codes from the lowest bit up, as GIF wants. 256 in 9 bits writes the byte 0 and leaves a
  // 1 waiting; 5 in 9 bits then makes 1 + (5 << 1) = 11, which writes 11 and leaves two zero bits.
  // At most 7 bits wait between calls, so a 12-bit code fits the accumulator with room to spare.
  void put(int code, int width) {
    acc_ |= std::uint32_t(code) << nbits_;
    nbits_ += width;
    while (nbits_ >= 8) {
      bytes.push_back(std::uint8_t(acc_ & 0xff));
      acc_ >>= 8;
      nbits_ -= 8;
    }
  }
  // Fills the last byte up with zero bits; to be called once, after the end code.
  void flush() {
    if (nbits_ > 0) bytes.push_back(std::uint8_t(acc_ & 0xff));
    acc_ = 0;
    nbits_ = 0;
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::uint32_t acc_ = 0;
  int nbits_ = 0;
};

// LZW with 8-bit pixels: clear 256, end 257, codes up to 12 bits, a clear when the table is full.
std::vector<std::uint8_t> lzw(const std::vector<std::uint8_t>& px) {
  constexpr int kClear = 256, kEnd = 257;
  // One row for each code and one column for the pixel that follows it; the entry is the code of
  // the longer run, or -1. This makes each step a single lookup, at the cost of about a million
  // ints.
  std::vector<int> table(4096 * 256, -1);
  BitWriter bw;
  // The first new entry gets 258, the code after the end code.
  int width = 9, max_code = kEnd;
  auto reset = [&] {
    std::fill(table.begin(), table.end(), -1);
    width = 9;
    max_code = kEnd;
  };
  bw.put(kClear, width);
  // cur is the code of the run matched so far. The input must hold at least one pixel. The pixels
  // 7, 7, 7 come out as 256, 7, 258, 257: the first pair defines 258 and the next two pixels use
  // it.
  int cur = px[0];
  for (std::size_t i = 1; i < px.size(); ++i) {
    const int k = px[i];
    const int next = table[std::size_t(cur) * 256 + k];
    if (next >= 0) {
      cur = next;
      continue;
    }
    bw.put(cur, width);
    table[std::size_t(cur) * 256 + k] = ++max_code;
    // A decoder makes each entry one code later than this loop does. When 512 is added here the
    // decoder has just reached 511, so both change to 10 bits for the next code. Growing at 511
    // would put them out of step.
    if (max_code >= (1 << width) && width < 12) ++width;
    // 4095 is the last code that fits 12 bits. The clear still goes out at the old width, and only
    // then does reset() go back to 9 bits.
    if (max_code == 4095) {
      bw.put(kClear, width);
      reset();
    }
    cur = k;
  }
  // The loop writes a run only when it breaks, so the last one is still open here.
  bw.put(cur, width);
  bw.put(kEnd, width);
  bw.flush();
  return bw.bytes;
}

struct Frame {
  QImage image;
  // In hundredths of a second, the unit GIF stores.
  int delay_cs;
};

// Low byte first: 808 becomes 0x28, 0x03.
void put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(std::uint8_t(v & 0xff));
  out.push_back(std::uint8_t((v >> 8) & 0xff));
}

// Writes the header, the shared palette, the loop block and then, for each frame, its delay, its
// position and its pixels. Each frame covers the whole picture, so none depends on what the one
// before it left behind.
std::vector<std::uint8_t> encode(const std::vector<Frame>& frames) {
  const auto pal = make_palette();
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, W);
  put16(out, H);
  out.insert(out.end(), {0xF7, 0x00, 0x00});  // global table of 256 colours
  for (std::size_t i = 0; i < 256; ++i) {
    // Black fills the table if the palette is ever shorter, as the header promises 256 entries.
    const QRgb c = i < pal.size() ? pal[i] : qRgb(0, 0, 0);
    out.insert(out.end(), {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))});
  }
  // Loops for ever.
  const char app[] = "NETSCAPE2.0";
  out.insert(out.end(), {0x21, 0xFF, 0x0B});
  // 11 characters, without the terminating zero.
  out.insert(out.end(), app, app + 11);
  out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
  for (const Frame& f : frames) {
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x04});  // disposal: keep
    put16(out, f.delay_cs);
    out.insert(out.end(), {0x00, 0x00});
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, W);
    put16(out, H);
    out.push_back(0x00);
    // The pixel size in bits that starts the LZW data; it must agree with the clear and end codes
    // 256 and 257 in lzw.
    out.push_back(0x08);
    const auto data = lzw(quantise(f.image.convertToFormat(QImage::Format_RGB32), pal));
    // GIF cuts the data into pieces whose length fits one byte: 600 bytes go out as 255, 255 and
    // 90. The zero after the loop ends them.
    for (std::size_t i = 0; i < data.size(); i += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - i);
      out.push_back(std::uint8_t(n));
      out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0x00);
  }
  out.push_back(0x3B);
  return out;
}

// --- Scenes ---

QFont font(int px, bool bold = false, bool mono = false) {
  QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
  // Sized in pixels and not in points, so the layout does not change with the screen's resolution.
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

void caption(QPainter& p, int step, const QString& text) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(57, 255, 20, 30));
  p.drawEllipse(QRectF(28, 20, 34, 34));
  p.setPen(QPen(kNeon, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(28, 20, 34, 34));
  p.setFont(font(17, true));
  p.drawText(QRectF(28, 20, 34, 34), Qt::AlignCenter, QString::number(step));
  p.setPen(kText);
  p.setFont(font(19, true));
  p.drawText(QRectF(78, 20, W - 100, 34), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Returns the window's rectangle, 688 by 350 at (60, 74); mixer places its contents relative to
// it.
QRectF window_frame(QPainter& p, const QString& title) {
  const QRectF r(60, 74, W - 120, H - 104);
  p.setPen(QPen(QColor(0x3a, 0x3c, 0x40), 1));
  p.setBrush(kWindow);
  p.drawRoundedRect(r, 8, 8);
  p.setBrush(kPanel);
  p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), 34), 8, 8);
  // Squares off the lower corners of the title bar, which the rounded rectangle above left round.
  p.drawRect(QRectF(r.left(), r.top() + 20, r.width(), 14));
  p.setPen(kDim);
  p.setFont(font(14, true));
  p.drawText(QRectF(r.left(), r.top(), r.width(), 34), Qt::AlignCenter, title);
  return r;
}

// `at` is the tip of the arrow, the spot that points.
void pointer(QPainter& p, QPointF at) {
  QPainterPath arrow;
  arrow.moveTo(at);
  arrow.lineTo(at + QPointF(0, 22));
  arrow.lineTo(at + QPointF(6, 17));
  arrow.lineTo(at + QPointF(11, 26));
  arrow.lineTo(at + QPointF(15, 24));
  arrow.lineTo(at + QPointF(10, 15));
  arrow.lineTo(at + QPointF(17, 15));
  arrow.closeSubpath();
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

QImage blank() {
  QImage img(W, H, QImage::Format_RGB32);
  // A new QImage holds undefined pixels until it is filled.
  img.fill(kBg);
  return img;
}

// What one picture of the volume control shows. frames() fills it by position, so a new field
// belongs at the end, with a default, or the calls there shift.
struct Mixer {
  int step;
  QString caption;
  bool recording_tab;   // else the playback tab
  QString verb;         // "from" or "on"
  QString chosen;       // the device the loopback uses now
  bool chosen_lit;      // the chosen device in the accent
  QStringList menu;     // an open drop-down's entries, empty when closed
  int menu_lit = -1;    // the entry under the pointer
  QPointF cursor;
  double level = 0.0;   // 0 to 1: the loopback's level bar
};

// Paints from back to front: the window, the tabs, the stream row, then the open menu over the row
// and the pointer over everything. Moving the menu or the pointer up would let later parts cover
// them.
QImage mixer(const Mixer& m) {
  QImage img = blank();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  caption(p, m.step, m.caption);
  const QRectF r = window_frame(p, QStringLiteral("Volume Control"));
  const QStringList tabs = {QStringLiteral("Playback"), QStringLiteral("Recording"), QStringLiteral("Output Devices"),
                            QStringLiteral("Input Devices")};
  double x = r.left() + 18;
  // Set before the loop because the tab widths are measured with the painter's current font.
  p.setFont(font(15, true));
  for (int i = 0; i < tabs.size(); ++i) {
    const double w = p.fontMetrics().horizontalAdvance(tabs[i]) + 28;
    // Only the first two tabs are ever shown as open; the other two are there for the look.
    const bool on = m.recording_tab ? i == 1 : i == 0;
    const QRectF tr(x, r.top() + 46, w, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(57, 255, 20, 36) : kPanel);
    p.drawRoundedRect(tr, 5, 5);
    if (on) {
      p.setBrush(kNeon);
      p.drawRect(QRectF(tr.left() + 6, tr.bottom() - 3, tr.width() - 12, 3));
    }
    p.setPen(on ? kNeon : kDim);
    p.drawText(tr, Qt::AlignCenter, tabs[i]);
    x += w + 8;
  }
  // The loopback's stream row: its name on the first line, the device it records from or
  // plays on under it.
  const QRectF row(r.left() + 18, r.top() + 96, r.width() - 36, 128);
  p.setPen(QPen(QColor(0x34, 0x36, 0x3a), 1));
  p.setBrush(kPanel);
  p.drawRoundedRect(row, 6, 6);
  p.setPen(kText);
  p.setFont(font(16, true));
  p.drawText(QPointF(row.left() + 18, row.top() + 28), kStream);
  p.setPen(kDim);
  p.setFont(font(15));
  p.drawText(QPointF(row.left() + 18, row.top() + 64), m.verb);
  const QRectF box(row.left() + 70, row.top() + 44, 430, 30);
  p.setPen(QPen(m.chosen_lit ? kNeon : QColor(0x55, 0x58, 0x5c), 1.2));
  p.setBrush(QColor(0x18, 0x19, 0x1b));
  p.drawRoundedRect(box, 4, 4);
  p.setPen(m.chosen_lit ? kNeon : kText);
  p.setFont(font(14, m.chosen_lit));
  p.drawText(box.adjusted(12, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft, m.chosen);
  p.setPen(kDim);
  p.drawText(box.adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("\u25BE"));
  // Level bar.
  const QRectF bar(row.left() + 18, row.top() + 86, row.width() - 36, 12);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x18, 0x19, 0x1b));
  p.drawRoundedRect(bar, 3, 3);
  // A level of 0 draws no bar at all. At 0.75 the lit part is 462 of the 616 pixels.
  if (m.level > 0) {
    p.setBrush(kNeon);
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * m.level, bar.height()), 3, 3);
  }
  p.setPen(kDim);
  p.setFont(font(13));
  p.drawText(QPointF(row.left() + 18, row.top() + 118), QStringLiteral("100% (0 dB)"));
  if (!m.menu.isEmpty()) {
    // Hangs 2 pixels under the device box. The box ends at y = 244, so the entries start at 250
    // and follow every 32 pixels; the pointer positions in frames() are worked out from this.
    const QRectF list(box.left(), box.bottom() + 2, box.width(), 32.0 * m.menu.size() + 8);
    p.setPen(QPen(QColor(0x55, 0x58, 0x5c), 1));
    p.setBrush(QColor(0x22, 0x23, 0x26));
    p.drawRoundedRect(list, 4, 4);
    for (int i = 0; i < m.menu.size(); ++i) {
      const QRectF item(list.left() + 4, list.top() + 4 + 32.0 * i, list.width() - 8, 32);
      const bool lit = i == m.menu_lit;
      if (lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(57, 255, 20, 40));
        p.drawRoundedRect(item, 3, 3);
      }
      p.setPen(lit ? kNeon : kText);
      p.setFont(font(14, lit));
      p.drawText(item.adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m.menu[i]);
    }
  }
  pointer(p, m.cursor);
  return img;
}

// The script of the animation: 16 pictures that run for 9.5 seconds. The pointer positions are
// fixed numbers that match the layout in mixer, so a change there needs a change here.
std::vector<Frame> frames() {
  std::vector<Frame> out;
  // The cable setup's loopback already plays CABLE-B Output on the default output: the walk
  // finds it in the volume control (recording from CABLE-B's monitor, playing on the
  // speakers) and moves it to the headset.
  const QString playback = QStringLiteral("Open the Playback tab");
  out.push_back({mixer({1, QStringLiteral("Open the volume control"), true, QStringLiteral("from"), kMonitor, false, {},
                        -1, QPointF(600, 330)}),
                 110});
  out.push_back({mixer({2, playback, true, QStringLiteral("from"), kMonitor, false, {}, -1, QPointF(110, 140)}), 70});
  // The pointer stays where it was and only the open tab changes, which reads as a click.
  out.push_back({mixer({2, playback, false, QStringLiteral("on"), QStringLiteral("Speakers"), false, {}, -1,
                        QPointF(110, 140)}),
                 90});
  const QString find3 = QStringLiteral("Find the CABLE-B Output loopback");
  // The last level is held for 1.2 seconds so the step can be read. The comparison with 0.8 is
  // exact because both are the same literal; change them together.
  for (double level : {0.4, 0.75, 0.55, 0.8})
    out.push_back({mixer({3, find3, false, QStringLiteral("on"), QStringLiteral("Speakers"), false, {}, -1,
                          QPointF(420, 196), level}),
                   level == 0.8 ? 120 : 30});

  const QString play4 = QStringLiteral("Play it on your headset, or mute it");
  const QStringList sinks = {QStringLiteral("Speakers"), QStringLiteral("CABLE Input (VB-Audio Virtual Cable)"),
                             QStringLiteral("Headset")};
  // The pointer rests on the device box, ready to open the menu in the next picture.
  out.push_back({mixer({4, play4, false, QStringLiteral("on"), QStringLiteral("Speakers"), false, {}, -1,
                        QPointF(380, 228), 0.6}),
                 60});
  // Walks down the list one entry at a time and rests on the last, the headset, so that must stay
  // last in sinks. The pointer is 12 pixels into the lit entry: for entry 0 the entry starts at
  // 250 and the pointer is at 262.
  for (int lit = 0; lit < sinks.size(); ++lit)
    out.push_back({mixer({4, play4, false, QStringLiteral("on"), QStringLiteral("Speakers"), false, sinks, lit,
                          QPointF(360, 262 + 32.0 * lit)}),
                   lit + 1 == sinks.size() ? 90 : 35});
  // Again the last level doubles as the mark for the long pause, here 1.5 seconds before the loop
  // starts over.
  for (double level : {0.35, 0.7, 0.5, 0.8, 0.45})
    out.push_back({mixer({4, QStringLiteral("Done: you hear other players"), false, QStringLiteral("on"),
                          QStringLiteral("Headset"), true, {}, -1, QPointF(640, 340), level}),
                   level == 0.45 ? 150 : 25});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Needed before fonts can be used. It also takes Qt's own options, such as -platform, out of
  // argc, so the count below sees only what is left.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cable_listen_gif OUT.gif\n");
    return 2;
  }
  const auto all = frames();
  const auto bytes = encode(all);
  FILE* f = std::fopen(argv[1], "wb");
  // fclose is part of the test because buffered bytes may reach the disk only then, and a full
  // disk would show up nowhere else.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  // Read it back as the program will.
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  int read = 0;
  while (reader.canRead() && !reader.read().isNull()) ++read;
  if (read != int(all.size())) {
    std::fprintf(stderr, "read back %d of %zu frames\n", read, all.size());
    return 1;
  }
  std::printf("%s: %zu frames, %zu bytes\n", argv[1], all.size(), bytes.size());
  return 0;
}
