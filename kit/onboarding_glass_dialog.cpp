// The kit's glass dialog: header, body and footer on the glass sheet, the close cross, the
// backdrop over the parent while it is open, and the rule that a dialog that is not closable
// ends only through accept or done.
#include <exception>

#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>

#include "common/qt_text.h"
#include "kit/onboarding_ui.h"

namespace vorlix::onboarding_ui {

namespace {
bool has_accent(const QString& name) {
  for (const Palette& p : ACCENTS)
    if (name == QLatin1String(p.name)) return true;
  return false;
}
}  // namespace

GlassDialog::GlassDialog(QWidget* parent, const QString& title, const QString& subtitle, int width,
                         const QString& accent_name_, const QString& kicker, std::optional<std::pair<int, int>> step,
                         bool blur, bool closable, bool logo, std::function<void()> on_close)
    : Draggable(parent),
      _on_close_cb(std::move(on_close)),
      accent_name(has_accent(accent_name_) ? accent_name_ : QStringLiteral("green")),
      _rgb(accent(accent_name).rgb),
      _closable(closable) {
  setWindowTitle(common::py_title(title));
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(width);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));

  _blur_parent = blur ? parent : nullptr;

  const QString icon = resource_path(QStringLiteral("images/vorlix.ico"));
  if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  _head = new QWidget;
  auto* head_outer = new QHBoxLayout(_head);
  head_outer->setContentsMargins(26, 22, 26, 14);
  head_outer->setSpacing(10);
  auto* head = new QVBoxLayout;
  head->setSpacing(5);
  head_outer->addLayout(head, 1);

  // A setup step names itself in the tag, in place of any kicker given.
  const QString tag = step ? QStringLiteral("SETUP  \u00b7  STEP %1 OF %2").arg(step->first).arg(step->second) : kicker;
  if (!tag.isEmpty()) {
    kicker_lbl = new QLabel(tag);
    kicker_lbl->setFont(kicker_font());
    kicker_lbl->setStyleSheet(QStringLiteral("color: ") + QLatin1String(accent(accent_name).hex) + QStringLiteral(";"));
    head->addWidget(kicker_lbl);
  }
  title_widget = new MarkTitle(title, 12, accent_name);
  head->addWidget(title_widget);
  if (!subtitle.isEmpty()) {
    subtitle_lbl = new QLabel(subtitle);
    subtitle_lbl->setWordWrap(true);
    subtitle_lbl->setTextFormat(Qt::RichText);
    subtitle_lbl->setStyleSheet(QStringLiteral("color: ") + QLatin1String(TEXT_SECONDARY) +
                                QStringLiteral("; font-size: 12px;"));
    head->addWidget(subtitle_lbl);
  }
  if (step) {
    head->addSpacing(4);
    head->addWidget(new detail::StepBar(step->first, step->second, _rgb));
  }
  if (logo) {
    const QPixmap pix(resource_path(QStringLiteral("images/logo.png")));
    if (!pix.isNull()) {
      auto* logo_lbl = new QLabel;
      logo_lbl->setObjectName(QStringLiteral("logo"));
      logo_lbl->setPixmap(pix.scaledToHeight(84, Qt::SmoothTransformation));
      logo_lbl->setContentsMargins(0, 0, 10, 0);
      head_outer->addWidget(logo_lbl, 0, Qt::AlignVCenter);
    }
  }

  if (_closable || _on_close_cb) {
    _x_btn = new CloseX(this);
    connect(_x_btn, &QPushButton::clicked, this, [this] { _x_clicked(); });
  }

  auto* body_host = new QWidget;
  body = new QVBoxLayout(body_host);
  body->setContentsMargins(26, 16, 26, 6);
  body->setSpacing(10);
  auto* footer_host = new QWidget;
  footer = new QHBoxLayout(footer_host);
  footer->setContentsMargins(26, 14, 26, 22);
  footer->setSpacing(10);
  root->addWidget(_head);
  root->addWidget(body_host, 1);
  root->addWidget(footer_host);
}

GlassDialog::~GlassDialog() { _drop_overlay(); }

QPushButton* GlassDialog::primary(const QString& text, int min_w) {
  return button(text, true, accent_name, 36, min_w);
}

void GlassDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (_x_btn) {
    _x_btn->move(width() - 40, 8);
    _x_btn->raise();
  }
}

void GlassDialog::paintEvent(QPaintEvent*) {
  // The hairline runs under the header.
  const QRect head = _head->geometry();
  paint_sheet(this, _rgb, head.top() + head.height() - 1);
}

void GlassDialog::showEvent(QShowEvent* e) {
  // The first show fits the height to the content; a height fixed before (by an earlier show
  // or by the caller) stays.
  if (minimumHeight() != maximumHeight()) {
    layout()->activate();
    const int h = layout()->totalHeightForWidth(width());
    if (h > 0) setFixedHeight(h);
  }
  QDialog::showEvent(e);
  _blur_show();
}

void GlassDialog::done(int r) {
  _drop_overlay();
  QDialog::done(r);
}

void GlassDialog::reject() {
  if (!_closable) return;
  QDialog::reject();
}

void GlassDialog::closeEvent(QCloseEvent* e) {
  if (!_closable) {
    e->ignore();
    return;
  }
  _drop_overlay();
  QDialog::closeEvent(e);
}

void GlassDialog::_x_clicked() {
  if (_on_close_cb) {
    // The callback decides whether and how the dialog ends.
    try {
      _on_close_cb();
    } catch (const std::exception& err) {
      qWarning("close handler failed: %s", err.what());
    } catch (...) {
      qWarning("close handler failed");
    }
    return;
  }
  reject();
}

}  // namespace vorlix::onboarding_ui
