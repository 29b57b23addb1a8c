// The live preview of the effect dialogs: a clip made on the fly by a producer thread,
// queued in a small bounded queue and played once through a PortAudio output stream of its
// own on the engine's headphone device (PortAudio's default output before the engine's first
// start). Nothing of it reaches the virtual cable or the engine's playback.
//
// Threads of one run: the preview thread (prepares the clip, opens the stream, polls it every
// 50 ms), the producer thread and the stream's callback, meeting in the run's queue and its
// stop flag. A run owns all of that; both threads hold it, so it lives until the last of
// them ends, whatever happens to the dialog that started it. Each run has a stop flag of its
// own, so a run that is winding down never feeds or reads the next one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/threads.h"
#include "engine/streams/pa_stream.h"

namespace vorlix::wobble_settings_qt {

// A bounded first-in-first-out queue of sample arrays and an end marker, for one producer
// and one consumer (the audio callback). The queue keeps one slot more than it holds: the
// array the consumer plays stays in its slot, untouched, until the consumer takes the next
// item, and an array is only ever freed by the producer overwriting it or by the queue's
// destruction. So the consumer never allocates, frees, locks or waits.
class ChunkQueue {
 public:
  explicit ChunkQueue(std::size_t capacity);

  // Producer: false when the queue is full (the item is left with the caller).
  bool try_push(std::vector<float>& chunk);
  bool try_push_end();

  // Consumer: the next item, or false when none is ready. `data` and `size` stay valid until
  // the next try_pop.
  struct Item {
    const float* data = nullptr;
    std::size_t size = 0;
    bool end = false;
  };
  bool try_pop(Item& item);

  std::size_t capacity() const { return slots_.size() - 1; }
  // Whether the producer's next push finds room: an answer of the moment, which any thread
  // may ask for without writing.
  bool room() const;

 private:
  struct Slot {
    std::vector<float> samples;
    bool end = false;
  };
  void publish();

  std::vector<Slot> slots_;
  std::atomic<std::uint64_t> pushed_{0};  // written by the producer
  std::atomic<std::uint64_t> popped_{0};  // written by the consumer
};

// What the stream's callback plays from: the item now playing and how far it got. Belongs to
// the callback alone.
struct PlayCursor {
  ChunkQueue::Item chunk;
  std::size_t offset = 0;
  bool done = false;  // the end marker has been taken
};

// When the stream ends once the end marker has been taken.
enum class EndRule {
  // The block after the marker's: the marker's block plays (with its silent tail), the next
  // one is silent and completes the stream.
  BlockAfterMarker,
  // The first block that gets no sample: a marker taken at the very start of a block
  // completes the stream with that block; one taken part-way lets its block play first.
  EmptyBlock,
};

// One output block filled from the queue, the rest silent when the queue runs dry or the end
// marker arrives; paComplete when `rule` says the stream ends here, else paContinue. Copies
// only.
int fill_block(ChunkQueue& q, PlayCursor& buf, float* out, unsigned long frames,
               EndRule rule = EndRule::BlockAfterMarker);

// The producer's side of a run: offers items to the queue until they are taken or the run
// stops.
class Feed {
 public:
  Feed(ChunkQueue& q, std::shared_ptr<common::Event> stop, double wait_s = 0.05)
      : q_(q), stop_(std::move(stop)), wait_s_(wait_s) {}

  // Waits for room in attempts of at most `wait_s` each, repeated while the run has not
  // stopped; false when the run stopped first (the item is dropped).
  bool push(std::vector<float> chunk);
  bool push_end();
  bool stopped() const { return stop_->is_set(); }

 private:
  template <class TryPush>
  bool offer(TryPush try_push);

  ChunkQueue& q_;
  std::shared_ptr<common::Event> stop_;
  double wait_s_;
};

// Makes the run's items. Runs on the producer thread; an error it throws ends the run with
// that error.
using Producer = std::function<void(Feed& feed)>;
// Runs on the preview thread before anything is opened: the producer of this run, or nullopt
// when there is nothing to play (the run ends at once). Throws on failure: the run ends with
// the error.
using Prepare = std::function<std::optional<Producer>()>;

// How a run ended: `error` holds the error's text when it failed (also when its producer
// failed: the run then ends at once); `nothing_to_play` when the preparation found nothing.
struct PreviewEnd {
  std::optional<std::string> error;
  bool nothing_to_play = false;
};

struct PreviewOptions {
  std::size_t capacity = 8;             // items the queue holds
  unsigned long frames_per_buffer = 0;  // 0: PortAudio's own block size
  double poll_s = 0.05;                 // how often the preview thread looks at the stream
  double push_wait_s = 0.05;            // one attempt of the producer to find room
  EndRule end_rule = EndRule::BlockAfterMarker;
  std::string log_prefix;               // an error goes to standard output after this
  std::string thread_name = "Preview";
  // The output device at the moment the stream opens (nullopt: PortAudio's default output).
  std::function<std::optional<int>()> device;  // empty: the engine's headphone device
  // Opens the stream (tests put their own streams in); empty: PortAudio.
  std::function<std::shared_ptr<pa::Stream>(const pa::StreamParams&, pa::Callback)> open_stream;
};

// What a run tells about itself (tests wait for both threads to end).
struct RunStatus {
  std::atomic<bool> preview_ended{false};
  std::atomic<bool> producer_started{false};
  std::atomic<bool> producer_ended{false};
  bool ended() const { return preview_ended.load() && (!producer_started.load() || producer_ended.load()); }
};

// One per dialog, used on the GUI thread.
class PreviewPlayer {
 public:
  explicit PreviewPlayer(PreviewOptions options);
  // Stops the run that plays and forgets the end handler: the run's threads end on their own
  // and tell nobody. Never waits for them.
  ~PreviewPlayer();

  // Starts a run on a new background thread; stops the earlier one first. `on_end` runs on
  // the preview thread when this run ends, unless a later run was started or the player is
  // gone by then; it should only hand the end over to the GUI thread.
  void start(Prepare prepare, std::function<void(const PreviewEnd&)> on_end);
  // Sets the stop flag of the run now playing (if any).
  void stop();

  // The latest run's status (nullptr before the first start).
  std::shared_ptr<const RunStatus> last_run() const { return status_; }

  struct Link;  // whose end is wanted, guarded against the player's destruction

 private:
  PreviewOptions options_;
  std::shared_ptr<Link> link_;
  std::shared_ptr<common::Event> stop_;
  std::shared_ptr<RunStatus> status_;
};

// slot1.wav of profile 1 in the data folder (nullopt: no data folder). Both previews play it,
// whatever profile is active.
std::optional<std::filesystem::path> preview_source_path();

// What both previews say when that slot holds nothing to play.
inline constexpr const char* EMPTY_SLOT_MSG = "Profile 1, Slot 1 is empty. Save a clip there first, then try again.";

// The preview's source clip (read_preview_clip of preview_source_path), or nullopt when the
// slot is empty: no file, or a file of no frames (what an empty capture stores). Throws
// without a data folder and when the file cannot be read.
std::optional<std::vector<float>> read_preview_source();

// The file's first channel at 48000 Hz (converted at libsoxr's HQ when the file has another
// rate). Throws std::runtime_error with the reader's text.
std::vector<float> read_preview_clip(const std::filesystem::path& path);

// One mono run converted by libsoxr at `quality` (SOXR_HQ, SOXR_MQ, ...). Throws
// std::runtime_error with libsoxr's text.
std::vector<float> resample_mono(const float* in, std::size_t n, double in_rate, double out_rate,
                                 unsigned long quality);

}  // namespace vorlix::wobble_settings_qt
