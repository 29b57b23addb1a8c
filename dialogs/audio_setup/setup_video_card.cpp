// The module's addresses, opening one, the flag file and the first-run screen's entry point.
#include "dialogs/audio_setup/setup_video_card.h"

#include <exception>
#include <system_error>
#include <utility>

#include <QPointer>
#include <QUrl>

#include "common/print_line.h"
#include "dialogs/document_files.h"
#include "dialogs/web_addresses.h"
#include "platform/shell.h"

namespace vorlix::setup_video_card {

namespace fs = std::filesystem;

namespace {

using common::print_line;

detail::DialogFactory& factory() {
  static detail::DialogFactory f;
  return f;
}

detail::CardFactory& card_factory() {
  static detail::CardFactory f;
  return f;
}

}  // namespace

QString SETUP_VIDEO_URL() { return web_addresses::setup_video_at(154); }
QString WASAPI_VIDEO_URL() { return web_addresses::setup_video_at(287); }
QString AB_VIDEO_URL() { return web_addresses::setup_video_at(368); }

bool open_setup_video(const QString& url) {
  const QString prefix = QStringLiteral("[SETUP VIDEO] Could not open link: ");
  try {
    // The desktop would hand any other scheme (a file, a program's own handler) to whatever
    // is registered for it; only web addresses go out.
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || u.host().isEmpty()) {
      print_line(prefix + QStringLiteral("not a web address: ") + url);
      return false;
    }
    return platform::open_url(u);
  } catch (const std::exception& e) {
    print_line(prefix + QString::fromUtf8(e.what()));
  } catch (...) {
    print_line(prefix + QStringLiteral("unknown error"));
  }
  return false;
}

bool check_setup_video_shown(const fs::path& appdir) {
  // Any entry of that name counts, a link that leads nowhere included.
  std::error_code ec;
  return fs::symlink_status(appdir / MARKER, ec).type() != fs::file_type::not_found && !ec;
}

void mark_setup_video_shown(const fs::path& appdir) {
  try {
    std::string ignored;
    document_files::write_flag(appdir / MARKER, QStringLiteral("shown"), &ignored);
  } catch (...) {
  }
}

void show_setup_video_dialog(const fs::path& appdir, QWidget* parent) {
  // Held weakly: a parent that goes away while the screen runs takes the screen with it.
  QPointer<SetupVideoDialog> dlg;
  try {
    dlg = (factory() ? factory()(parent) : std::make_unique<SetupVideoDialog>(parent)).release();
    dlg->exec();
  } catch (const std::exception& e) {
    print_line(QStringLiteral("[SETUP VIDEO] Skipped: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    print_line(QStringLiteral("[SETUP VIDEO] Skipped: unknown error"));
  }
  delete dlg.data();
  mark_setup_video_shown(appdir);
}

void join_first_run_chain(vorlix_gui_qt::FirstRunSteps& steps) {
  steps.check_setup_video_shown = [](const fs::path& appdir) {
    return SETUP_VIDEO_URL().isEmpty() || check_setup_video_shown(appdir);
  };
  steps.show_setup_video_dialog = [](const fs::path& appdir) -> vorlix_gui_qt::StepEnd {
    show_setup_video_dialog(appdir);
    return std::nullopt;
  };
}

void detail::set_dialog_factory_for_testing(DialogFactory f) { factory() = std::move(f); }

VideoCard* make_footer_card(int width, const QString& url, QWidget* parent) {
  if (card_factory()) return card_factory()(width, url, parent);
  return new VideoCard(width, parent, url);
}

bool add_footer_video(QBoxLayout* footer, bool ab, int caption_stretch) {
  const QString url = ab ? AB_VIDEO_URL() : WASAPI_VIDEO_URL();
  if (url.isEmpty()) return false;
  // The card comes first, so a card that cannot be made leaves the footer untouched.
  auto* card = make_footer_card(128, url);
  card->setObjectName(QStringLiteral("video_card"));
  footer->setSpacing(14);
  footer->addWidget(card, 0, Qt::AlignVCenter);
  auto* caption = new QLabel(QStringLiteral("<b style='color:%1; font-size:13px;'>Prefer to watch?</b><br>"
                                            "<span style='color:%2; font-size:12px;'>Watch the %3 setup on "
                                            "YouTube.</span>")
                                 .arg(QLatin1String(onboarding_ui::TEXT_PRIMARY),
                                      QLatin1String(onboarding_ui::TEXT_SECONDARY),
                                      ab ? QStringLiteral("VB-Audio A+B") : QStringLiteral("Quick Start")));
  caption->setObjectName(QStringLiteral("video_caption"));
  caption->setTextFormat(Qt::RichText);
  caption->setWordWrap(caption_stretch > 0);
  footer->addWidget(caption, caption_stretch, Qt::AlignVCenter);
  return true;
}

void detail::set_card_factory_for_testing(CardFactory f) { card_factory() = std::move(f); }

}  // namespace vorlix::setup_video_card
