#include "dialogs/effect_settings/beatloom_settings_preview.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace vorlix::beatloom_settings_qt {

namespace ws = wobble_settings_qt;
namespace engine = vorlix_engine_embeddable;

std::optional<long long> rap_max_samples(const Settings& cfg) {
  auto flag = cfg.find("endless");
  const bool endless = flag == cfg.end() || !flag->is_boolean() || flag->get<bool>();
  if (endless) return std::nullopt;
  auto len = cfg.find("length_seconds");
  // The dialog always hands over a whole number; anything else counts as the default.
  const long long seconds = len != cfg.end() && len->is_number_integer()
                                ? len->get<long long>()
                                : engine::DEFAULT_RAP_SETTINGS["length_seconds"].get<long long>();
  // Far beyond any slider position, yet bounded so that the product cannot overflow.
  return std::clamp<long long>(seconds, 5, 1LL << 40) * PREVIEW_SR;
}

void produce_rap(engine::detail::RapBarSource& bars, ws::Feed& feed) {
  while (!feed.stopped()) {
    engine::Clip bar = bars();
    const bool last = bars.last();
    if (!feed.push(std::move(bar))) return;  // stopped: the bar is dropped
    if (last) {
      if (!feed.stopped()) feed.push_end();
      return;
    }
  }
  // Stopped: no end marker.
}

namespace {

// One run's generator and the bar source over it, used by the producer thread alone.
struct Loop {
  Loop(const engine::Clip& clip, const Settings& cfg)
      : gen(clip, PREVIEW_SR, &cfg), bars(gen, rap_max_samples(cfg), PREVIEW_GAIN) {}
  engine::detail::RapGen gen;
  engine::detail::RapBarSource bars;
};

}  // namespace

ws::Prepare rap_preview(Settings cfg) {
  return [cfg = std::move(cfg)]() -> std::optional<ws::Producer> {
    const std::optional<engine::Clip> clip = ws::read_preview_source();
    if (!clip) return std::nullopt;
    auto loop = std::make_shared<Loop>(*clip, cfg);
    return ws::Producer([loop](ws::Feed& feed) { produce_rap(loop->bars, feed); });
  };
}

ws::PreviewOptions rap_preview_options() {
  ws::PreviewOptions o;
  o.capacity = PREVIEW_QUEUE;
  o.frames_per_buffer = 0;
  o.end_rule = ws::EndRule::EmptyBlock;
  o.log_prefix = "[RAP PREVIEW] Error: ";
  o.thread_name = "RapPreview";
  return o;
}

QString preview_message(const ws::PreviewEnd& end) {
  if (end.error) return START_FAILED_MSG;
  if (end.nothing_to_play) return NO_CLIP_MSG;
  return QString();
}

}  // namespace vorlix::beatloom_settings_qt
