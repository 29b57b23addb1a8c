// Real keys and clicks on the test environment's display, through xdotool.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>

namespace vorlix::testing {

inline void xdotool(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

inline void key(const char* name) { xdotool({QStringLiteral("key"), QLatin1String(name)}); }

// A real press and release of `button` (4 and 5 turn the wheel) over `at` of `w`.
inline void click(QWidget* w, QPoint at, int button = 1) {
  const QPoint g = w->mapToGlobal(at);
  xdotool({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y()), QStringLiteral("click"),
           QString::number(button)});
}

}  // namespace vorlix::testing
