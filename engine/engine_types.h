// Constants and value types shared by the engine and its public headers.
#pragma once

#include <memory>
#include <vector>

namespace vorlix::vorlix_engine_embeddable {

inline constexpr int SAMPLE_RATE = 48000;            // Hz: every engine stream, clip and slot file
inline constexpr int CHANNELS = 1;                   // every engine stream, clip and slot file is mono
inline constexpr double BUFFER_SECONDS = 30.0;       // length of each capture ring buffer
inline constexpr double DEFAULT_PLAY_SECONDS = 3.0;  // record length before the settings are read
inline constexpr int BLOCKSIZE_CAPTURE = 512;        // frames per capture block and loopback read
inline constexpr int FADE_MS = 12;                   // fade at each end of a captured or played clip
inline constexpr double RATE_LIMIT_SECONDS = 0.3;    // the same hotkey action again within this is ignored
inline constexpr int OVERFLOW_THRESHOLD = 10;        // input overflows in one run that start a recovery
inline constexpr double OVERFLOW_WINDOW = 5;         // s: longest gap between two overflows of one run
inline constexpr double RECOVERY_DELAY = 0.5;        // s: wait before a recovery touches the stream

// An audio clip: mono frames of 32-bit floats at SAMPLE_RATE.
using Clip = std::vector<float>;
// A clip as the slot store, the pitch cache and the playback queues hold it: never changed in
// place (a change replaces the pointer); nullptr is "no clip".
using ClipPtr = std::shared_ptr<const Clip>;

}  // namespace vorlix::vorlix_engine_embeddable
