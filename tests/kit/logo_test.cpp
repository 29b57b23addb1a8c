/*
 * Checks how the popup kit finds, scales, remembers and paints its logo, by writing picture files
 * to a temporary resources folder and reading back pixels of rendered widgets. The fixture points
 * the resource lookup at that folder and empties the process-wide logo cache before each of its
 * tests. The cache keeps absences as well as pictures, so a test that adds a picture after a
 * failed lookup must clear the cache before it can show. Emblem tests draw through a small host
 * object that supplies accent, glyph and picture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QImage>

#include "app/resources.h"
#include "kit/popup_kit.h"
#include "kit/support/kit_support.h"

using namespace vorlix::popup_kit;
using vorlix::testing::render;
namespace fs = std::filesystem;

namespace {

// The two picture colours differ in every channel, and from the accent colours expected below, so
// an exact match tells which source was painted.
const QColor kIconColour(20, 40, 230);
const QColor kOtherColour(200, 30, 200);

// A temporary resources folder with an empty images/ folder, in use while the fixture lives.
class LogoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vorlix_kit_res_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "images");
    detail::logo_cache().clear();  // the cache lives as long as the process
    vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString::fromStdString(root_.string()));
  }
  // The folder setting and reduced motion outlive a test, so both are reset here, even when a test
  // ends with motion still reduced.
  void TearDown() override {
    vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
    set_reduce_motion(false);
    fs::remove_all(root_);
  }
  fs::path image(const char* name) const { return root_ / "images" / name; }
  // ASSERT_TRUE returns from this helper alone: after a failed save the calling test records the
  // failure and carries on.
  void paint_picture(const char* name, const QColor& c, QSize size = QSize(128, 128)) const {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(QString::fromStdString(image(name).string()), "PNG"));
  }
  // Replaces any earlier content. The temporary stream is closed at the end of the statement, so
  // the bytes are in the file before the next lookup.
  void write_bytes(const char* name, const std::string& bytes) const {
    std::ofstream(image(name), std::ios::binary) << bytes;
  }
  fs::path root_;
};

// The phase is fixed at 0 so that the pulse does not change from one rendering to the next.
struct Host : detail::EmblemHost {
  QString accent = QStringLiteral("green");
  QString glyph = QStringLiteral("i");
  QPixmap picture;
  QString emblem_accent() const override { return accent; }
  double emblem_phase() const override { return 0.0; }
  QString emblem_icon() const override { return glyph; }
  QPixmap emblem_picture() const override { return picture; }
};

// A width of 200 puts the horizontal centre at x 100; the pixel positions in the emblem test are
// counted from there.
QImage emblem_image(const Host& host, int height = 96) {
  QWidget dialog;
  auto* e = new detail::Emblem(&dialog, &host, height);
  e->resize(200, height);
  return render(e);
}

// QColor compares alpha too. Dropping it lets a translucent pixel such as (255, 85, 85, 30) match
// the plain colour (255, 85, 85).
QColor opaque(const QColor& c) { return QColor(c.red(), c.green(), c.blue()); }

// Bitwise CRC-32 as PNG chunks use it. `0u - (c & 1u)` is all ones when the low bit is set and
// zero otherwise, so the polynomial is mixed in without a branch. Reading bytes as unsigned char
// keeps values from 0x80 up from being sign-extended.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t c = 0xffffffffu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Most significant byte first, as PNG stores numbers: 30000 is 0x7530 and gives the bytes 00 00 75
// 30.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers type and data. An empty chunk such
// as IEND therefore has length 0 but still a checksum.
std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A well-formed PNG header for a 30000 x 30000 RGBA picture (3.6 GB decoded).
std::string huge_png() {
  // The explicit length 5 keeps the zero bytes; without it the string would end after the first
  // two.
  const std::string ihdr = be32(30000) + be32(30000) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
}

}  // namespace

TEST_F(LogoTest, IconIsPreferredScaledPerHeightAndReadOnce) {
  paint_picture("icon.png", kIconColour, QSize(256, 128));
  paint_picture("vorlix.png", kOtherColour);
  const QPixmap big = _logo_pixmap(64);
  ASSERT_FALSE(big.isNull());
  EXPECT_EQ(big.size(), QSize(128, 64));
  EXPECT_EQ(opaque(big.toImage().pixelColor(64, 32)), kIconColour);
  const QPixmap small = _logo_pixmap(32);
  EXPECT_EQ(small.size(), QSize(64, 32));

  // Once looked up, a height reads no file again.
  fs::remove(image("icon.png"));
  fs::remove(image("vorlix.png"));
  EXPECT_EQ(_logo_pixmap(64).size(), QSize(128, 64));
  // Height 48 was not asked for before the files went, so this lookup reaches the folder and finds
  // neither candidate.
  EXPECT_TRUE(_logo_pixmap(48).isNull());
  paint_picture("icon.png", kIconColour);
  EXPECT_TRUE(_logo_pixmap(48).isNull());  // the absence is remembered too
  // One entry per height asked for: 64, 32 and 48, the last of them holding a null picture.
  EXPECT_EQ(detail::logo_cache().size(), 3u);
}

TEST_F(LogoTest, BadPicturesCountAsAbsent) {
  const std::pair<const char*, std::string> bad[] = {
      {"empty", ""},
      {"damaged", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage that is not a chunk"},
      {"not a picture", "just some text\n"},
      {"huge", huge_png()},
  };
  // Each lookup takes a height not used before, 11 and 12 in the first round up to 17 and 18 in
  // the last; a repeated height would be answered from the cache.
  int height = 10;
  for (const auto& [what, bytes] : bad) {
    write_bytes("icon.png", bytes);
    EXPECT_TRUE(_logo_pixmap(++height).isNull()) << what;
    // With a good second candidate, that one is used.
    paint_picture("vorlix.png", kOtherColour);
    const QPixmap second = _logo_pixmap(++height);
    ASSERT_FALSE(second.isNull()) << what;
    EXPECT_EQ(opaque(second.toImage().pixelColor(second.width() / 2, second.height() / 2)), kOtherColour) << what;
    // The next round must again start with no second candidate, or its first lookup would succeed.
    fs::remove(image("vorlix.png"));
  }
}

TEST_F(LogoTest, EmblemShowsTheLogoWithABadgeOrTheFallbackDisc) {
  Host host;
  host.accent = QStringLiteral("amber");
  const QColor amber(255, 184, 0);
  // No picture: the accent disc of radius 25 with its glyph, for "i" as well.
  for (const char* glyph : {"i", "tick", "x", "!", "?"}) {
    host.glyph = QLatin1String(glyph);
    const QImage img = emblem_image(host);
    // The point (85, 40) is about 18 pixels from the centre (100, 50), well within the radius of
    // 25.
    EXPECT_EQ(opaque(img.pixelColor(100 - 15, 50 - 10)), amber) << glyph;  // on the disc, off the glyph
    EXPECT_NE(opaque(img.pixelColor(100 - 15, 50 - 10)), kIconColour);
  }
  host.glyph = QStringLiteral("i");
  EXPECT_EQ(opaque(emblem_image(host).pixelColor(100, 50)), QColor(6, 12, 6));  // the "i" in ink

  // With a logo: the picture at the centre; a badge only for tick, x, ! and ?.
  paint_picture("icon.png", kIconColour, QSize(64, 64));
  EXPECT_TRUE(emblem_image(host).pixelColor(100, 50) != kIconColour);  // the absence was cached
  detail::logo_cache().clear();
  const QImage logo_i = emblem_image(host);
  EXPECT_EQ(opaque(logo_i.pixelColor(100, 50)), kIconColour);
  EXPECT_EQ(opaque(logo_i.pixelColor(100 + 25 + 5, 50 + 24)), kIconColour);  // no badge over the logo
  host.glyph = QStringLiteral("x");
  const QImage logo_x = emblem_image(host);
  EXPECT_EQ(opaque(logo_x.pixelColor(100 + 25 + 5, 50 + 24)), amber);  // the badge disc

  // The host's own picture replaces the logo, drawn at its own size.
  QPixmap own(20, 20);
  own.fill(kOtherColour);
  host.picture = own;
  const QImage mine = emblem_image(host);
  EXPECT_EQ(opaque(mine.pixelColor(100, 50)), kOtherColour);
  // A 20 pixel picture centred at x 100 ends near x 90, so x 85 would show its colour only if it
  // had been scaled up.
  EXPECT_NE(opaque(mine.pixelColor(100 - 15, 50)), kOtherColour);
}

TEST_F(LogoTest, HeaderGlowWithoutALogoIsHaloAndRingOnly) {
  detail::LogoBadge badge(QStringLiteral("red"));
  badge.resize(300, HEADER_LOGO_H);
  EXPECT_EQ(badge.height(), 96);
  EXPECT_TRUE(badge._timer->isActive());
  EXPECT_EQ(badge._timer->interval(), 40);
  const QColor centre = render(&badge).pixelColor(150, 50);
  EXPECT_GT(centre.alpha(), 0);
  EXPECT_LT(centre.alpha(), 120);  // the translucent halo alone
  EXPECT_NEAR(centre.red(), 255, 2);
  EXPECT_NEAR(centre.green(), 85, 2);
  EXPECT_NEAR(centre.blue(), 85, 2);

  paint_picture("icon.png", kIconColour, QSize(64, 64));
  detail::logo_cache().clear();
  // The same badge now shows the picture, so the logo is looked up when painting and not fixed at
  // construction.
  EXPECT_EQ(opaque(render(&badge).pixelColor(150, 50)), kIconColour);
}

TEST_F(LogoTest, GlowLookByPulseAndWithReducedMotion) {
  struct Row {
    double pulse;
    int centre, mid;
    double ring;
  };
  // The values grow evenly with the pulse: the centre is 60 + 30 * pulse and the ring 31 + 3 *
  // pulse, so a pulse of 0.5 gives 75 and 32.5.
  for (const Row& r : {Row{0, 60, 22, 31}, Row{0.5, 75, 28, 32.5}, Row{1, 90, 34, 34}}) {
    const auto look = detail::glow_look(r.pulse);
    EXPECT_EQ(look.halo_alpha, r.centre);
    EXPECT_EQ(look.halo_mid_alpha, r.mid);
    EXPECT_DOUBLE_EQ(look.ring_radius, r.ring);
  }
  // Reduced motion holds the pulse at its middle value whatever the phase, hence the same numbers
  // as the 0.5 row.
  set_reduce_motion(true);
  for (double phase : {0.0, 0.25, 0.9}) {
    const auto look = detail::glow_look(detail::emblem_pulse(phase));
    EXPECT_EQ(look.halo_alpha, 75);
    EXPECT_EQ(look.halo_mid_alpha, 28);
    EXPECT_DOUBLE_EQ(look.ring_radius, 32.5);
  }
  EXPECT_DOUBLE_EQ(detail::glow_look(_time_pulse()).ring_radius, 32.5);
  set_reduce_motion(false);
  EXPECT_DOUBLE_EQ(detail::emblem_pulse(0.25), 1.0);
}

TEST(PopupKitGlyphs, MarkerAndGlyphPaint) {
  detail::Marker dot(QStringLiteral("red"), QStringLiteral("?"));
  EXPECT_EQ(dot.size(), QSize(20, 20));
  const QImage img = render(&dot);
  EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 85, 85));  // the opaque dot
  EXPECT_EQ(img.pixelColor(5, 5).alpha(), 30);              // the tint
  EXPECT_EQ(opaque(img.pixelColor(5, 5)), QColor(255, 85, 85));
  // An unknown accent name still paints, falling back to the colour (57, 255, 20).
  detail::Marker odd(QStringLiteral("nope"), QStringLiteral("tick"));
  EXPECT_EQ(opaque(render(&odd).pixelColor(9, 13)), QColor(57, 255, 20));

  // The tick at radius 25 passes through its corner (cx - 3, cy + 8) in ink, 4.2 wide.
  QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  draw_glyph(p, QStringLiteral("tick"), 50, 50, 25);
  EXPECT_DOUBLE_EQ(p.pen().widthF(), 4.2);
  EXPECT_EQ(p.brush().style(), Qt::NoBrush);
  draw_glyph(p, QStringLiteral("!"), 50, 50, 10);
  EXPECT_EQ(p.pen().style(), Qt::NoPen);  // the dot leaves no pen ...
  EXPECT_EQ(p.brush().color(), QColor(6, 12, 6));  // ... and the ink brush
  p.end();
  EXPECT_EQ(canvas.pixelColor(47, 58), QColor(6, 12, 6));
}
