// The agreement gate and the viewers as real windows on the test display: Escape from the
// keyboard (xdotool), the window manager's close request, and the stay-on-top state that
// the viewer asks the window system for.
#include <gtest/gtest.h>

#include <memory>

#include <QEvent>
#include <QProcess>
#include <QTest>

#include "dialogs/documents/document_view.h"
#include "dialogs/documents/eula_privacy_accept_dialog.h"
#include "dialogs/support/program_folders.h"
#include "dialogs/support/x11_close_request.h"

namespace vorlix {
namespace {

namespace accept = eula_privacy_accept_dialog;

void show_active(QWidget& w) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

void xdotool(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

// Counts the close requests that reach a widget.
struct Closes : QObject {
  int n = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close) ++n;
    return false;
  }
};

using AgreementWindows = testing::ProgramFoldersTest;

TEST_F(AgreementWindows, TheGateIgnoresEscapeAndTheCloseRequest) {
  accept::EulaPrivacyAcceptDialog gate(data);
  Closes closes;
  gate.installEventFilter(&closes);
  show_active(gate);

  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  QTest::qWait(300);
  EXPECT_TRUE(gate.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), &gate);  // no confirmation over it

  ASSERT_TRUE(testing::send_x11_close_request(gate.winId()));
  QTRY_COMPARE(closes.n, 1);
  QTest::qWait(100);
  EXPECT_TRUE(gate.isVisible());
  EXPECT_FALSE(gate.exit_code);
}

TEST(ViewerWindow, StaysOnTopAndEscapeClosesIt) {
  std::unique_ptr<popup_kit::SheetDialog> dlg(document_files::build_viewer(
      {"Vorlix - License Agreement", "License Agreement", "Vorlix End-User License Agreement.", false},
      document_files::split_sections(QStringLiteral("Intro\n1. Only\nbody\n"))));
  show_active(*dlg);
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(dlg->winId()),
                                         QStringLiteral("_NET_WM_STATE")});
  ASSERT_TRUE(xprop.waitForFinished(10000));
  EXPECT_TRUE(xprop.readAllStandardOutput().contains("_NET_WM_STATE_ABOVE"));

  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  QTRY_VERIFY(!dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vorlix
