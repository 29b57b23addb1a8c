// The Beatloom dialog's live preview: the beat loop made from the slot clip with the settings
// on screen when Play was pressed, a bar at a time, two bars ahead of what is heard. A timed
// loop ends with the bar that reaches its length, faded out over that whole bar.
#pragma once

#include <cstddef>
#include <optional>

#include <QString>

#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/effect_settings/preview_player.h"
#include "engine/beatloom/beatloom.h"

namespace vorlix::beatloom_settings_qt {

inline constexpr int PREVIEW_SR = 48000;
inline constexpr std::size_t PREVIEW_QUEUE = 2;  // bars
inline constexpr double PREVIEW_GAIN = 0.9;

inline const QString NO_CLIP_MSG = QString::fromLatin1(wobble_settings_qt::EMPTY_SLOT_MSG);
inline const QString START_FAILED_MSG = QStringLiteral("Preview could not start. Check your headset in Settings.");

// Samples a timed loop lasts at least: max(5, length_seconds) s at 48000 Hz; nullopt when
// endless.
std::optional<long long> rap_max_samples(const Settings& cfg);

// Queues bar after bar from `bars` (each already scaled and, the last one, faded), then the
// end marker once the last bar is queued. Ends without the marker once the run stops. An
// error while a bar is made is left to the caller.
void produce_rap(vorlix_engine_embeddable::detail::RapBarSource& bars, wobble_settings_qt::Feed& feed);

// The run's preparation: nothing to play while slot 1 of profile 1 is empty; else the clip
// read, the generator made from it and `cfg`, and the producer over them.
wobble_settings_qt::Prepare rap_preview(Settings cfg);

// Two bars queued, PortAudio's own block size, the stream ending with the first block that
// gets nothing after the end marker, the "[RAP PREVIEW] Error: " line.
wobble_settings_qt::PreviewOptions rap_preview_options();

// The message a run's end leaves in the dialog: none after a normal end or a stop.
QString preview_message(const wobble_settings_qt::PreviewEnd& end);

}  // namespace vorlix::beatloom_settings_qt
