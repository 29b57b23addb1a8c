// A small window for the tour to walk over: a row of three tab buttons, two tab pages with a
// few named widgets, and a widget partly outside the window. It enters its widgets under
// names the way the main window does, and counts and can fail its tab switches. Tests give
// the tour steps of their own through TOUR_STEPS(); the host puts the program's back when it
// goes.
#pragma once

#include <map>
#include <stdexcept>
#include <vector>

#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QWheelEvent>
#include <QWidget>

#include <QTest>

#include "app/tour_host.h"
#include "tour/gui_tour.h"

namespace vorlix::testing {

class TourTestHost : public QWidget, public TourHost {
 public:
  explicit TourTestHost(QSize size = QSize(640, 420)) {
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("host"));
    setStyleSheet(QStringLiteral("#host { background: #202020; }"));
    resize(size);
    const char* captions[] = {"Home", "Settings", "Console"};
    for (int i = 0; i < 3; ++i) {
      auto* b = new QPushButton(QLatin1String(captions[i]), this);
      b->setGeometry(10 + i * 90, 4, 80, 24);
      tabs.push_back(b);
    }
    stack = new QStackedWidget(this);
    stack->setGeometry(0, 32, size.width(), size.height() - 32);
    auto* home = new QWidget;
    auto* settings = new QWidget;
    stack->addWidget(home);
    stack->addWidget(settings);

    home_panel = panel(home, QRect(20, 20, 200, 120), "#3060c0");
    home_button = new QPushButton(QStringLiteral("Press me"), home);
    home_button->setGeometry(260, 40, 120, 30);
    QObject::connect(home_button, &QPushButton::clicked, [this] { ++button_clicks; });
    settings_panel = panel(settings, QRect(300, 100, 160, 90), "#c03030");
    edge_panel = panel(this, QRect(size.width() - 60, size.height() - 40, 200, 100), "#30c030");
    hidden_panel = panel(home, QRect(20, 200, 100, 50), "#c0c030");
    hidden_panel->hide();

    names = {{"tour_home_panel", home_panel},       {"tour_home_button", home_button},
             {"tour_settings_panel", settings_panel}, {"tour_edge_panel", edge_panel},
             {"tour_hidden_panel", hidden_panel}};
  }

  ~TourTestHost() override { gui_tour::TOUR_STEPS() = saved_steps_; }

  std::optional<QPointer<QWidget>> tour_target(const QString& name) const override {
    const auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
  }
  bool has_tab_switch() const override { return tab_switch; }
  void switch_tab(int index) override {
    switches.push_back(index);
    if (fail_switch) throw std::runtime_error("the tab row is broken");
    stack->setCurrentIndex(index);
  }
  std::vector<QWidget*> tour_tab_buttons() const override {
    if (!tab_row) return {};
    return {tabs.begin(), tabs.end()};
  }

  std::map<QString, QPointer<QWidget>> names;
  std::vector<QPushButton*> tabs;
  QStackedWidget* stack;
  QFrame* home_panel;
  QPushButton* home_button;
  QFrame* settings_panel;
  QFrame* edge_panel;
  QFrame* hidden_panel;
  int button_clicks = 0;
  int host_presses = 0;  // presses and wheel turns that reached the window itself
  int host_wheels = 0;
  bool tab_switch = true;
  bool tab_row = true;
  bool fail_switch = false;
  std::vector<int> switches;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    ++host_presses;
    QWidget::mousePressEvent(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    ++host_wheels;
    QWidget::wheelEvent(e);
  }

 private:
  std::vector<gui_tour::TourStep> saved_steps_ = gui_tour::TOUR_STEPS();

  static QFrame* panel(QWidget* parent, const QRect& r, const char* colour) {
    auto* f = new QFrame(parent);
    f->setGeometry(r);
    f->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(colour)));
    return f;
  }
};

// A step with a title made from `n`, on `tab`, aimed at `target`.
inline gui_tour::TourStep tour_step(int n, gui_tour::StepTarget target = {}, std::optional<int> tab = std::nullopt) {
  gui_tour::TourStep s;
  s.section = QStringLiteral("SECTION");
  s.title = QStringLiteral("Step %1").arg(n);
  s.desc = QStringLiteral("What step %1 is about.").arg(n);
  s.tab = tab;
  s.target = std::move(target);
  return s;
}

// A tour over `host` (shown first), once it has shown its first step.
inline gui_tour::GuidedTourOverlay* started_tour(QWidget* host, std::optional<std::vector<gui_tour::TourStep>> steps,
                                                 bool replay = true) {
  host->show();
  auto* o = new gui_tour::GuidedTourOverlay(host, std::nullopt, replay, std::move(steps));
  if (!QTest::qWaitFor([o] { return o->isVisible(); }, 3000)) return nullptr;
  return o;
}

}  // namespace vorlix::testing
