// Playback: the two output paths (microphone plus clip into the virtual cable; the clip alone
// to the headphones), the dual playback, every slot play, stop and pause, the live clip of
// the remix lab, the engine's microphone test and the one-shot playback of short sounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/engine_types.h"

namespace vorlix::vorlix_engine_embeddable {

// Queues a private copy of `data` for one output: the cable queue when `device_idx` is the
// virtual cable's index and a pass-through stream exists (appended behind what is queued),
// otherwise the headphone queue (replacing what it held). A null or empty clip is ignored.
// With a `generation`, the clip is queued only while that play generation is current.
void play_audio_safe(const ClipPtr& data, std::optional<int> device_idx,
                     std::optional<std::uint64_t> generation = std::nullopt);

// Ends whatever plays and starts the thread "DualPlayback", which applies the speed, the
// replay volume times `gain` and the fades and queues the clip for both outputs. Returns once
// the thread runs (or after a refusal, when a previous preparation does not end in time).
void start_dual_play(const ClipPtr& clip, std::optional<int> out_virtual_idx, std::optional<int> out_headset_idx,
                     double gain = 1.0);

// Slot plays to both outputs.
void play_slot(int s);
void pitch_play(int s, long long semitones);
void reverse_play(int s);
void reverse_pitch_play(int s, long long semitones);

// Headset-only plays.
void local_play(int s);
void local_pitch_play(int s, long long semitones);
void local_reverse_play(int s);
void local_reverse_pitch_play(int s, long long semitones);

// Ends every playback (both queues, the beat loop, the one-shot playback).
void stop_playback();
// Pauses or resumes what plays; does nothing when nothing plays.
void pause_resume_playback();

// Plays an unsaved clip (interleaved frames of `channels` channels at `sample_rate` Hz) like a
// slot. False when the engine has no output to play it on (not started, or shut down).
bool play_clip_live(const std::vector<float>& clip, int channels = 1, double sample_rate = SAMPLE_RATE,
                    double gain = 1.0);
// Cuts off whatever plays on both outputs at their next block.
void stop_clip_live();

// The engine's microphone test: the microphone straight to the headphones. start_mic_test
// gives nullopt when a test already runs, else whether it started.
std::optional<bool> start_mic_test(std::optional<int> mic_idx, std::optional<int> head_idx);
void stop_mic_test();
bool is_mic_test_running();

// The one-shot playback: plays one array of interleaved float samples on an output device
// (nullopt: the default output) without a persistent stream; at most one plays at a time in
// the process, and a new one replaces it. Throws pa::Error when the stream cannot be opened.
void play_one_shot(std::vector<float> samples, int channels, double sample_rate,
                   std::optional<int> device = std::nullopt);
// Ends the one-shot sound that plays, if any.
void stop_one_shot_playback();
// True while a one-shot sound is still playing.
bool one_shot_playing();

}  // namespace vorlix::vorlix_engine_embeddable
