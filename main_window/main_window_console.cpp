// The Console page: its toolbar (automatic scrolling, copy, save, clear), the log view, the
// colour legend and the line counter, and the four handlers behind the toolbar.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include "app/palette.h"
#include "kit/popup_kit.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/glass/glass_frames.h"
#include "main_window/glass/gradient_label.h"
#include "kit/notices.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

QFrame* divider() {
  auto* line = new QFrame;
  line->setFixedSize(1, 18);
  line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,26); border: none;"));
  return line;
}

QPushButton* tool_button(const QString& text, bool danger = false) {
  auto* button = new QPushButton(text);
  button->setCursor(Qt::ArrowCursor);
  button->setFixedHeight(28);
  const QString h = danger ? QStringLiteral("255,93,93") : QStringLiteral("57,255,20");
  button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,10); color: %1; "
                                       "border: 1px solid rgba(255,255,255,20); border-radius: %2px; "
                                       "padding: 0px 14px; font-size: 11px !important; font-weight: 600; }"
                                       "QPushButton:hover { background: rgba(%3,0.12); border: 1px solid rgba(%3,0.75); "
                                       "color: rgb(%3); }"
                                       "QPushButton:pressed { background: rgba(0,0,0,0.45); }")
                            .arg(QLatin1String(TEXT_PRIMARY))
                            .arg(GLASS_BTN_RADIUS)
                            .arg(h));
  return button;
}

QLabel* legend_label(const char* dot, const QString& text) {
  auto* label = new QLabel(QStringLiteral("<span style='color:%1; font-size:17px;'>\u25CF</span>&nbsp;&nbsp;%2")
                               .arg(QLatin1String(dot), text.toHtmlEscaped()));
  label->setTextFormat(Qt::RichText);
  label->setStyleSheet(QStringLiteral("color: #b0b5b0; font-size: 12px; background: transparent; border: none;"));
  return label;
}

const QString kViewSheet =
    QStringLiteral(
        "QPlainTextEdit { background: rgba(0, 0, 0, 150); color: #b4bdb4; font-family: 'Consolas', monospace; "
        "font-size: 11px; border: 1px solid rgba(255, 255, 255, 0.08); border-top: 1px solid rgba(0, 0, 0, 0.60); "
        "padding: 10px 12px; border-radius: 4px; selection-background-color: %1; selection-color: #000000; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.16); border-radius: 4px; min-height: 30px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(57, 255, 20, 0.55); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));

}  // namespace

QWidget* MainWindow::_create_console_tab() {
  auto* page = new QWidget;
  auto* page_layout = new QVBoxLayout(page);
  page_layout->setContentsMargins(0, 0, 0, 0);
  page_layout->setSpacing(0);
  auto* frame = new CutCornerFrame;
  page_layout->addWidget(frame, 1);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(22, 16, 22, 14);
  layout->setSpacing(0);

  auto* toolbar = new QHBoxLayout;
  toolbar->setContentsMargins(0, 0, 0, 0);
  toolbar->setSpacing(8);
  auto* title = new GradientLabel(QStringLiteral("CONSOLE"));
  QFont title_font(TITLE_FONT, 11);
  title_font.setWeight(QFont::ExtraBold);
  title->setFont(title_font);
  toolbar->addWidget(title);
  toolbar->addStretch(1);
  auto* auto_label = new QLabel(QStringLiteral("Auto-scroll"));
  auto_label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 600; background: transparent; border: none;")
                                .arg(QLatin1String(TEXT_SECONDARY)));
  toolbar->addWidget(auto_label, 0, Qt::AlignVCenter);
  console_autoscroll_switch = new EngineToggleSwitch;
  console_autoscroll_switch->setFixedSize(38, 20);
  console_autoscroll_switch->set_state(true, false);
  console_autoscroll_switch->setToolTip(QStringLiteral("Follow the newest line as it arrives"));
  connect(console_autoscroll_switch, &EngineToggleSwitch::clicked, this, [this] { _toggle_console_autoscroll(); });
  toolbar->addWidget(console_autoscroll_switch, 0, Qt::AlignVCenter);
  const auto spaced_divider = [toolbar] {
    toolbar->addSpacing(6);
    toolbar->addWidget(divider(), 0, Qt::AlignVCenter);
    toolbar->addSpacing(6);
  };
  spaced_divider();
  QPushButton* copy = tool_button(QStringLiteral("Copy"));
  copy->setToolTip(QStringLiteral("Copy the whole console to the clipboard"));
  connect(copy, &QPushButton::clicked, this, [this] { _copy_console_to_clipboard(); });
  toolbar->addWidget(copy);
  QPushButton* save = tool_button(QStringLiteral("Save to File"));
  save->setToolTip(QStringLiteral("Save the console output as a log file"));
  connect(save, &QPushButton::clicked, this, [this] { _save_console_to_file(); });
  toolbar->addWidget(save);
  spaced_divider();
  QPushButton* clear = tool_button(QStringLiteral("Clear"), true);
  clear->setToolTip(QStringLiteral("Clear the console"));
  connect(clear, &QPushButton::clicked, this, [this] { _clear_console(); });
  toolbar->addWidget(clear);
  layout->addLayout(toolbar);
  layout->addSpacing(12);

  auto* view = new QPlainTextEdit;
  view->setReadOnly(true);
  view->setStyleSheet(kViewSheet);
  popup_kit::style_scrollbars(view);
  layout->addWidget(view, 1);
  layout->addSpacing(10);

  auto* status = new QHBoxLayout;
  status->setContentsMargins(2, 0, 2, 0);
  status->setSpacing(22);
  status->addWidget(legend_label(vorlix_gui_qt::ACCENT_GREEN, QStringLiteral("Capture & playback")));
  status->addWidget(legend_label("#8FD9A0", QStringLiteral("System")));
  status->addWidget(legend_label("#8FA8B8", QStringLiteral("Settings")));
  status->addWidget(legend_label("#FFB347", QStringLiteral("Warnings")));
  status->addWidget(legend_label("#FF5D5D", QStringLiteral("Errors")));
  status->addStretch(1);
  auto* counter = new QLabel(QStringLiteral("Lines: 0"));
  counter->setStyleSheet(QStringLiteral(
      "color: #b0b5b0; font-size: 12px; font-family: 'Consolas', monospace; background: transparent; border: none;"));
  status->addWidget(counter);
  layout->addLayout(status);

  _console_autoscroll = true;
  // The writer starts drawing into the view only once both are in place.
  console_line_count_lbl = counter;
  console = view;
  return page;
}

void MainWindow::_toggle_console_autoscroll() {
  _console_autoscroll = !_console_autoscroll;
  if (console_autoscroll_switch) console_autoscroll_switch->set_state(_console_autoscroll, true);
  if (_console_autoscroll && console) console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
}

void MainWindow::_copy_console_to_clipboard() {
  if (console) QApplication::clipboard()->setText(console->toPlainText());
  console_log(QStringLiteral("Console copied to clipboard"));
}

std::optional<QString> MainWindow::_write_console_file(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

void MainWindow::_save_console_to_file() {
  const QString proposed =
      QStringLiteral("vorlix_console_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
      QStringLiteral(".log");
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Console Output"), proposed,
                                                    QStringLiteral("Log Files (*.log);;Text Files (*.txt);;All Files (*)"));
  if (path.isEmpty()) return;
  const QString text = console ? console->toPlainText() : QString();
  if (const std::optional<QString> error = _write_console_file(path, text)) {
    show_critical_dialog(this, QStringLiteral("Error"), QStringLiteral("Failed to save console:\n") + *error);
    return;
  }
  console_log(QStringLiteral("Console saved to: ") + path);
}

void MainWindow::_clear_console() {
  if (console) console->clear();
  _console_line_count = 0;
  if (console_line_count_lbl) console_line_count_lbl->setText(QStringLiteral("Lines: 0"));
  console_log(QStringLiteral("[CONSOLE] Console cleared"));
}

}  // namespace vorlix::vorlix_gui_qt
