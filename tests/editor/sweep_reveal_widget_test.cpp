// The title font loader with a resources folder that holds a font and one that holds none,
// and the sweep-reveal title stepped through its reveal, pause and sheen by calling the
// timer's slot, probing what each frame paints.
#include "editor/sweep_reveal_widget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/resources.h"
#include "editor/trim_editor.h"
#include "support/widget_events.h"

using namespace vorlix::trim_editor;
using vorlix::test::painted;

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// A resources folder of its own for the test, without a font until one is put in.
struct Resources {
  QTemporaryDir dir;
  Resources() {
    QDir(dir.path()).mkpath("fonts");
    vorlix::vorlix_gui_qt::set_resources_folder_for_tests(dir.path());
  }
  ~Resources() { vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString()); }
  QString font_file() const { return dir.filePath("fonts/Orbitron-Medium.ttf"); }
  void put_font(const char* from) {
    QFile::remove(font_file());
    ASSERT_TRUE(QFile::copy(from, font_file())) << from;
  }
};

// Highest alpha in columns [x0, x1) of the frame.
int max_alpha(const QImage& img, int x0, int x1) {
  int a = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width()); ++x) a = std::max(a, qAlpha(img.pixel(x, y)));
  return a;
}

// Whether the frame shows the white sheen (the green text's blue stays at 20).
bool shows_sheen(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qBlue(img.pixel(x, y)) > 150) return true;
  return false;
}

struct Title {
  Resources res;  // no font: the title shows in the fallback family
  SweepRevealWidget w{QStringLiteral("TRIM EDITOR")};
  Title() {
    w.timer->stop();  // the test steps the animation itself
    w.resize(400, 50);
  }
  QFontMetrics fm() const { return QFontMetrics(w.title_font()); }
  int text_x() const { return (w.width() - w.text_width()) / 2; }
  // Steps until the reveal completes; returns the number of steps.
  int reveal() {
    int steps = 0;
    while (!w.animation_complete && steps < 10000) {
      w._update_animation();
      ++steps;
    }
    return steps;
  }
};

}  // namespace

// How many of the fonts the program added are of `family` (their ids count up from 0).
int added_fonts_of(const QString& family) {
  int n = 0;
  for (int id = 0; id < 256; ++id) n += QFontDatabase::applicationFontFamilies(id).contains(family) ? 1 : 0;
  return n;
}

TEST(TitleFont, AFontFileIsAddedOnceAndItsFamilyKept) {
  const std::optional<QString> before = TITLE_FONT;
  TITLE_FONT.reset();  // as the first title of the process finds it
  const int sans = added_fonts_of(QStringLiteral("DejaVu Sans"));
  const int serif = added_fonts_of(QStringLiteral("DejaVu Serif"));
  Resources res;
  res.put_font(kSans);
  EXPECT_EQ(load_title_font(), "DejaVu Sans");
  EXPECT_EQ(TITLE_FONT, std::optional<QString>("DejaVu Sans"));
  // Another font in its place is never read: the first answer stays.
  res.put_font(kSerif);
  EXPECT_EQ(load_title_font(), "DejaVu Sans");
  EXPECT_EQ(added_fonts_of(QStringLiteral("DejaVu Sans")), sans + 1);
  EXPECT_EQ(added_fonts_of(QStringLiteral("DejaVu Serif")), serif);
  TITLE_FONT = before;
}

TEST(TitleFont, AMissingOrUnreadableFileGivesArialForGood) {
  const std::optional<QString> before = TITLE_FONT;
  for (bool unreadable : {false, true}) {
    TITLE_FONT.reset();
    Resources res;
    if (unreadable) {
      QFile f(res.font_file());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("not a font");
    }
    EXPECT_EQ(load_title_font(), "Arial") << unreadable;
    res.put_font(kSans);  // found later, never tried again
    EXPECT_EQ(load_title_font(), "Arial") << unreadable;
    EXPECT_EQ(TITLE_FONT, std::optional<QString>("Arial"));
  }
  TITLE_FONT = before;
}

TEST(SweepReveal, ConstructionAndTheWaitBeforeTheFirstPaint) {
  Resources res;
  SweepRevealWidget w(QStringLiteral("REMIX"));
  EXPECT_EQ(w.minimumHeight(), 50);
  EXPECT_EQ(w.maximumHeight(), 50);
  EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(w.timer->isActive());
  EXPECT_EQ(w.timer->interval(), 16);
  EXPECT_EQ(w.timer->parent(), &w);
  EXPECT_EQ(w.title_font().family(), "Arial");
  EXPECT_EQ(w.title_font().pointSize(), 18);
  EXPECT_EQ(w.title_font().weight(), QFont::Bold);
  // Unpainted, the steps move nothing.
  for (int i = 0; i < 5; ++i) w._update_animation();
  EXPECT_FALSE(w.sweep_position);
  EXPECT_FALSE(w.animation_complete);
  EXPECT_TRUE(w.timer->isActive());
}

TEST(SweepReveal, CharactersFadeInBehindTheSweep) {
  Title t;
  const QImage first = painted(t.w);
  ASSERT_TRUE(t.w.text_start_x);
  EXPECT_EQ(*t.w.text_start_x, t.text_x());
  EXPECT_EQ(*t.w.sweep_position, t.text_x() - 20);
  EXPECT_EQ(max_alpha(first, 0, first.width()), 0);  // nothing shows yet

  // The first character's columns, without the last one where the next may touch. The
  // sweep positions are whole pixels: a character of odd advance is passed by half-pixels.
  const int w0 = t.fm().horizontalAdvance('T');
  const int x0 = t.text_x(), x1 = x0 + w0 - 1;
  const int centre = x0 + w0 / 2;
  const double half = (w0 % 2) / 2.0;
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {40, 127}, {79, 251}, {80, 255}, {200, 255}};
  for (const auto& [passed, alpha] : cases) {
    t.w.sweep_position = centre + passed;
    const double d = passed - half;
    const int expected = d < 0 ? 0 : d < 80 ? static_cast<int>(255 * d / 80) : 255;
    if (half == 0) {
      EXPECT_EQ(expected, alpha);
    }
    EXPECT_EQ(max_alpha(painted(t.w), x0, x1), expected) << passed;
  }
  // Opaque characters are the accent green.
  t.w.sweep_position = centre + 81;
  EXPECT_TRUE(vorlix::test::has_pixel(painted(t.w), QRect(x0, 0, w0, 50), QColor("#39FF14")));
}

TEST(SweepReveal, TheRevealEndsOnceTheSweepIsEightyPastTheText) {
  Title t;
  painted(t.w);
  const int end = *t.w.text_start_x + t.w.text_width();
  t.w.sweep_position = end + 78;
  t.w._update_animation();  // 81 past: done
  EXPECT_TRUE(t.w.animation_complete);
  // Resizing moves the drawing but not the animation's anchor.
  t.w.resize(600, 50);
  const QImage img = painted(t.w);
  EXPECT_EQ(*t.w.text_start_x, (400 - t.w.text_width()) / 2);
  const int x = (600 - t.w.text_width()) / 2;
  EXPECT_EQ(max_alpha(img, 0, x - 2), 0);
  EXPECT_EQ(max_alpha(img, x, x + t.w.text_width()), 255);
  EXPECT_FALSE(shows_sheen(img));

  Title u;
  painted(u.w);
  u.w.sweep_position = *u.w.text_start_x + u.w.text_width() + 77;
  u.w._update_animation();  // exactly 80 past: not yet
  EXPECT_FALSE(u.w.animation_complete);
}

TEST(SweepReveal, TheSheenFollowsAfterAPauseAndTheTimerStops) {
  Title t;
  painted(t.w);
  const int steps = t.reveal();
  // From 20 px left of the text until more than 80 px past its end, 3 px a step.
  EXPECT_EQ(steps, (t.w.text_width() + 100) / 3 + 1);
  QElapsedTimer since;
  since.start();
  EXPECT_FALSE(t.w.shine_active);
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.w.shine_active; }, 2000));
  EXPECT_GE(since.elapsed(), 195);
  const int x = *t.w.text_start_x, end = x + t.w.text_width();
  EXPECT_EQ(t.w.shine_position, x - 60);

  t.w.timer->start();  // running again for the last step to stop; the test keeps stepping
  int step = 0;
  while (t.w.timer->isActive() && step < 1000) {
    t.w._update_animation();
    ++step;
    const QImage img = painted(t.w);
    if (!t.w.timer->isActive()) {
      EXPECT_FALSE(shows_sheen(img));  // the last frame is plain
    } else if (step <= 7) {
      EXPECT_FALSE(shows_sheen(img)) << step;  // still left of the text
    } else if (step == 8) {
      EXPECT_TRUE(shows_sheen(img));
    }
  }
  // The timer stops in the step where the sheen's centre passes 60 px beyond the end.
  EXPECT_GT(t.w.shine_position, end + 60);
  EXPECT_LE(t.w.shine_position - 8, end + 60);
  EXPECT_FALSE(t.w.shine_active);
  EXPECT_EQ(max_alpha(painted(t.w), x, end), 255);
}

TEST(SweepReveal, TheSheenNeedsAPaintedWidget) {
  Title t;
  t.w._start_shine();
  EXPECT_FALSE(t.w.shine_active);
  EXPECT_EQ(t.w.shine_position, -100);
}
