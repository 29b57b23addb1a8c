// The information sheets: the library notices, the credits and the About pop-up (alone, with
// the addresses a distributor gives, and over a window), and the painted header bands and slogan line.
#include <QCoreApplication>
#include <QVBoxLayout>

#include "dialogs/documents/about_dialog.h"
#include "dialogs/documents/credits_dialog.h"
#include "dialogs/documents/header_band.h"
#include "dialogs/documents/third_party_notice_dialog.h"
#include "dialogs/support/given_addresses.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

using namespace vorlix::screenshots;

namespace {

QImage bands() {
  QWidget plate;
  plate.setFixedWidth(640);
  auto* lay = new QVBoxLayout(&plate);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(12);
  lay->addWidget(new vorlix::eula_dialog::EulaHeader);
  lay->addWidget(new vorlix::privacy_policy_dialog::PrivacyHeader);
  lay->addWidget(new vorlix::credits_dialog::CreditsHeader);
  auto* tagline = new vorlix::about_dialog::Tagline;
  lay->addWidget(tagline);
  plate.resize(plate.sizeHint());
  return on_plate(&plate);
}

const Register info_sheets_shots([](const Register::Add& add) {
  add("third_party_notice", [] {
    vorlix::third_party_notice_dialog::ThirdPartyNoticeDialog dlg;
    return render_window(&dlg);
  });
  add("credits", [] {
    vorlix::credits_dialog::CreditsDialog dlg;
    return render_window(&dlg);
  });
  add("about", [] {
    vorlix::about_dialog::AboutDialog dlg;
    return render_window(&dlg);
  });
  // A distributor's build that gives the addresses: the two buttons and the support line.
  add("about_with_addresses", [] {
    vorlix::testing::GivenAddresses given;
    vorlix::about_dialog::AboutDialog dlg;
    return render_window(&dlg);
  });
  add("about_over_window", [] {
    QWidget* parent = sample_window();
    // The pop-up lays no backdrop itself: show_about_dialog lays it before running it.
    parent->show();
    QCoreApplication::processEvents();
    vorlix::popup_kit::_create_blur_overlay(parent);
    auto* dlg = new vorlix::about_dialog::AboutDialog(parent);
    QImage img = over_parent(parent, dlg);
    delete parent;
    return img;
  });
  add("info_header_bands", [] { return bands(); });
});

}  // namespace
