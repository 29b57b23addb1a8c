#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <QPainter>
#include <QTest>

#include "support/tour_test_host.h"
#include "tour/gui_tour.h"

using namespace vorlix::gui_tour;
using vorlix::testing::started_tour;
using vorlix::testing::tour_step;
using vorlix::testing::TourTestHost;

namespace {

// A picture whose left half is black and right half white, at `dpr`.
QPixmap edge_picture(QSize device_size, double dpr) {
  QImage img(device_size, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.fillRect(device_size.width() / 2, 0, device_size.width() / 2, device_size.height(), Qt::white);
  p.end();
  QPixmap pm = QPixmap::fromImage(img);
  pm.setDevicePixelRatio(dpr);
  return pm;
}

int count_lines(const std::string& out, const std::string& prefix) {
  int n = 0;
  for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) ++n;
  return n;
}

StepTarget named(const char* name) { return QString::fromLatin1(name); }

}  // namespace

TEST(TourBackdrop, BlurKeepsSizeAndRatioAndPassesNullThrough) {
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(_blur_pixmap(QPixmap()).isNull());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  for (double dpr : {1.0, 2.0}) {
    const QPixmap sharp = edge_picture(QSize(200, 100), dpr);
    const QPixmap blurred = _blur_pixmap(sharp);
    EXPECT_EQ(blurred.size(), QSize(200, 100)) << dpr;
    EXPECT_EQ(blurred.devicePixelRatio(), dpr);
    EXPECT_EQ(blurred.deviceIndependentSize(), sharp.deviceIndependentSize());
    const QImage img = blurred.toImage();
    // Far from the edge the picture stays; at the edge black and white run into each other.
    EXPECT_LT(img.pixelColor(10, 50).red(), 5);
    EXPECT_GT(img.pixelColor(190, 50).red(), 250);
    EXPECT_GT(img.pixelColor(97, 50).red(), 60);
    EXPECT_LT(img.pixelColor(97, 50).red(), 128);
    EXPECT_EQ(img.pixelColor(100, 50).alpha(), 255);
  }
}

// Puts the tour's own blur back after a test that replaced it.
struct BlurSeam {
  detail::BlurFn saved = detail::blur_function();
  ~BlurSeam() { detail::blur_function() = saved; }
};

TEST(TourBackdrop, BlurFailureGivesTheSharpPictureAndOneLine) {
  BlurSeam seam;
  detail::blur_function() = [](const QImage&, double) -> QImage { throw std::runtime_error("no blur here"); };
  const QPixmap sharp = edge_picture(QSize(40, 20), 2.0);
  ::testing::internal::CaptureStdout();
  const QPixmap out = _blur_pixmap(sharp);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.cacheKey(), sharp.cacheKey());
  EXPECT_EQ(printed, "[TOUR] blur unavailable: no blur here\n");

  // A blur that gives nothing counts as a failure too; the tour then runs on the sharp picture.
  detail::blur_function() = [](const QImage&, double) { return QImage(); };
  TourTestHost host;
  ::testing::internal::CaptureStdout();
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1, named("tour_home_panel"))});
  const std::string during = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(count_lines(during, "[TOUR] blur unavailable: "), 1);
  ASSERT_TRUE(o->_blur.count(0));
  EXPECT_EQ(o->_blur[0].cacheKey(), o->_sharp[0].cacheKey());
}

TEST(TourBackdrop, MainTourGrabsEachTabOnceAndSwitchesBack) {
  TourTestHost host;
  TOUR_STEPS() = {tour_step(1, named("tour_home_panel"), 0), tour_step(2, named("tour_settings_panel"), 1),
                  tour_step(3, named("tour_home_button"), 0), tour_step(4, {}, std::nullopt)};
  auto* o = started_tour(&host, std::nullopt);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(host.switches, std::vector<int>({0}));
  EXPECT_EQ(o->_tab_shown, 0);
  const qint64 home_picture = o->_sharp.at(0).cacheKey();
  EXPECT_EQ(o->_sharp.at(0).size(), host.size());

  o->_go_to_step(1, false);
  EXPECT_EQ(host.switches, std::vector<int>({0, 1}));
  EXPECT_EQ(host.stack->currentIndex(), 1);
  ASSERT_TRUE(o->_sharp.count(1));
  // The Settings picture shows the Settings page: its red panel, not Home's blue one.
  const QImage settings = o->_sharp.at(1).toImage();
  EXPECT_GT(settings.pixelColor(380, 32 + 145).red(), 150);

  // Back to Home: the host switches, no new picture is taken.
  o->_go_to_step(2, false);
  EXPECT_EQ(host.switches, std::vector<int>({0, 1, 0}));
  EXPECT_EQ(host.stack->currentIndex(), 0);
  EXPECT_EQ(o->_sharp.at(0).cacheKey(), home_picture);
  EXPECT_EQ(o->_sharp.size(), 2u);

  // A step without a tab stays on the tab shown: no switch.
  o->_go_to_step(3, false);
  EXPECT_EQ(host.switches, std::vector<int>({0, 1, 0}));
  EXPECT_EQ(o->_tab_shown, 0);
}

TEST(TourBackdrop, WidgetTourTakesAFreshPictureEveryTimeAfterItsHook) {
  TourTestHost host;
  int hooks = 0;
  std::vector<TourStep> steps{tour_step(1, named("tour_home_panel")), tour_step(2)};
  steps[0].before = [&hooks](QWidget* h) {
    ++hooks;
    // What the hook prepares is in the picture.
    static_cast<TourTestHost*>(h)->home_panel->setStyleSheet(QStringLiteral("background: #ff00ff;"));
  };
  steps[1].tab = 1;  // ignored by a widget tour
  steps[1].before = [](QWidget*) { throw std::runtime_error("nothing to select"); };
  ::testing::internal::CaptureStdout();
  auto* o = started_tour(&host, steps);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(o->_sharp.at(0).toImage().pixelColor(100, 32 + 80), QColor(255, 0, 255));
  const qint64 first = o->_sharp.at(0).cacheKey();

  o->_go_to_step(1, false);
  EXPECT_EQ(o->_tab_shown, 1);
  EXPECT_TRUE(o->_sharp.count(1));  // a failing hook still gives the step its picture
  EXPECT_TRUE(host.switches.empty());
  o->_go_to_step(0, false);
  EXPECT_EQ(hooks, 2);
  EXPECT_NE(o->_sharp.at(0).cacheKey(), first);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_lines(printed, "[TOUR] step hook failed: nothing to select\n"), 1);
}

TEST(TourBackdrop, TargetsAndTheirSpotlight) {
  TourTestHost host;
  QPointer<QWidget> gone = new QWidget(&host);
  host.names["tour_gone"] = gone;
  delete gone.data();
  QPointer<QWidget> outsider = new QWidget;  // a window of its own, not inside the host
  host.names["tour_outsider"] = outsider;
  std::vector<TourStep> steps{tour_step(1)};
  auto* o = started_tour(&host, steps);
  ASSERT_NE(o, nullptr);

  ::testing::internal::CaptureStdout();
  // A visible widget: its rectangle in host coordinates, grown by 6.
  EXPECT_EQ(o->_spotlight_rect(o->_resolve_target(named("tour_home_panel"))), QRectF(14, 46, 212, 132));
  // Partly outside the host: cut at the overlay's edges.
  EXPECT_EQ(o->_spotlight_rect(o->_resolve_target(named("tour_edge_panel"))), QRectF(574, 374, 66, 46));
  // A rectangle: grown and cut the same way.
  const TargetFn rect_fn = [](QWidget*) -> ResolvedTarget { return QRect(-10, 100, 50, 20); };
  EXPECT_EQ(o->_spotlight_rect(o->_resolve_target(rect_fn)), QRectF(0, 94, 46, 32));
  // Hidden, gone, outside the host, nothing: no hole, and nothing printed for them.
  EXPECT_TRUE(o->_spotlight_rect(o->_resolve_target(named("tour_hidden_panel"))).isNull());
  EXPECT_TRUE(o->_spotlight_rect(o->_resolve_target(named("tour_gone"))).isNull());
  EXPECT_TRUE(o->_spotlight_rect(o->_resolve_target(named("tour_outsider"))).isNull());
  EXPECT_TRUE(o->_spotlight_rect(o->_resolve_target(StepTarget{})).isNull());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // A name nobody entered, and a function that fails: one line each, no hole.
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(o->_spotlight_rect(o->_resolve_target(named("tour_nope"))).isNull());
  const TargetFn failing = [](QWidget*) -> ResolvedTarget { throw std::runtime_error("list is empty"); };
  EXPECT_TRUE(o->_spotlight_rect(o->_resolve_target(failing)).isNull());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[TOUR] target 'tour_nope' unavailable: no such target\n"
            "[TOUR] target <function> unavailable: list is empty\n");

  // A host that enters no names at all: every name is missing.
  QWidget plain;
  plain.resize(300, 200);
  auto* p = started_tour(&plain, steps);
  ASSERT_NE(p, nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(p->_resolve_target(named("tour_home_panel"))));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[TOUR] target 'tour_home_panel' unavailable: no such target\n");
  delete outsider.data();
}

TEST(TourBackdrop, TabRowRectangle) {
  TourTestHost host;
  EXPECT_EQ(_tab_buttons_rect(&host), QRect(10, 4, 260, 24));
  host.tabs[2]->hide();  // hidden buttons count too
  EXPECT_EQ(_tab_buttons_rect(&host), QRect(10, 4, 260, 24));
  host.tab_row = false;
  EXPECT_EQ(_tab_buttons_rect(&host), std::nullopt);
  QWidget plain;
  EXPECT_EQ(_tab_buttons_rect(&plain), std::nullopt);
  EXPECT_EQ(_tab_buttons_rect(nullptr), std::nullopt);

  // As a step's target: the hole round the row, or none without one.
  const TargetFn row = [](QWidget* h) -> ResolvedTarget {
    if (auto r = _tab_buttons_rect(h)) return *r;
    return {};
  };
  host.tab_row = true;
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1, row)});
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->_target_hole, QRectF(4, 0, 272, 34));
  host.tab_row = false;
  o->_go_to_step(0, false);
  EXPECT_TRUE(o->_target_hole.isNull());
}

TEST(TourBackdrop, FailingOrMissingTabSwitchIsReportedAndTheStepGrabbed) {
  TourTestHost host;
  host.fail_switch = true;
  TOUR_STEPS() = {tour_step(1, named("tour_home_panel"), 0), tour_step(2, named("tour_settings_panel"), 1)};
  ::testing::internal::CaptureStdout();
  auto* o = started_tour(&host, std::nullopt);
  ASSERT_NE(o, nullptr);
  o->_go_to_step(1, false);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_lines(printed, "[TOUR] tab switch failed: the tab row is broken\n"), 2);
  // Grabbed from whatever the host shows: Home, so the Settings panel is hidden and gets no hole.
  EXPECT_TRUE(o->_sharp.count(1));
  EXPECT_EQ(o->_tab_shown, 1);
  EXPECT_TRUE(o->_target_hole.isNull());

  TourTestHost no_tabs;
  no_tabs.tab_switch = false;
  ::testing::internal::CaptureStdout();
  auto* p = started_tour(&no_tabs, std::nullopt);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count_lines(::testing::internal::GetCapturedStdout(), "[TOUR] tab switch failed: "), 1);
  EXPECT_TRUE(p->_sharp.count(0));
  EXPECT_FALSE(p->_target_hole.isNull());
}

TEST(TourBackdrop, GrabOfAnEmptyHostIsReportedAndRetried) {
  TourTestHost host(QSize(0, 0));
  ::testing::internal::CaptureStdout();
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1)});
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->_sharp.empty());
  EXPECT_TRUE(o->_blur.empty());
  o->_ensure_backdrop(0);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_lines(printed, "[TOUR] grab failed: "), 2);
  EXPECT_TRUE(o->isVisible());  // shown again after every attempt

  host.resize(200, 100);
  o->_ensure_backdrop(0);
  ASSERT_TRUE(o->_sharp.count(0));
  EXPECT_EQ(o->_sharp.at(0).size(), QSize(200, 100));
}

TEST(TourBackdrop, HiddenHostIsTakenWhole) {
  TourTestHost host;
  auto* o = started_tour(&host, std::vector<TourStep>{tour_step(1)});
  ASSERT_NE(o, nullptr);
  host.hide();
  o->_sharp.clear();
  o->_ensure_backdrop(0);
  ASSERT_TRUE(o->_sharp.count(0));
  EXPECT_EQ(o->_sharp.at(0).size(), host.size());
  EXPECT_EQ(o->_blur.at(0).size(), host.size());
}
