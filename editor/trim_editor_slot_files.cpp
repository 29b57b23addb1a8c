// The writes of the volume file and the backup copy, and the order of a save.
#include "editor/trim_editor_slot_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/json_file.h"
#include "engine/capture/capture.h"
#include "engine/slots/slot_write_gate.h"

namespace vorlix::trim_editor {

using vorlix_engine_embeddable::RecordingVersion;
using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;

namespace {

// A growing byte buffer that libsndfile writes a whole file into.
struct MemoryFile {
  // The file image so far; it is complete only after sf_close, which finishes the header.
  std::string bytes;
  // The read and write position, shared by all the callbacks. It may lie beyond the end of bytes
  // after a seek.
  sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

// Returns the new position, or -1 for a target before the start, in which case the position does
// not move. With 100 bytes held, SEEK_END and an offset of -10 give 90.
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? static_cast<sf_count_t>(m->bytes.size()) : 0;
  if (base + offset < 0) return -1;
  m->pos = base + offset;
  return m->pos;
}

sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(m->bytes.size());
  // Short reads at the end are normal: with 100 bytes, position 90 and a count of 32, n is 10. A
  // position past the end makes the difference negative, which the outer max turns into 0.
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->pos));
  if (n > 0) std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
  m->pos += n;
  return n;
}

sf_count_t mem_write(const void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(m->pos + count);
  // Grows only, so going back to patch the header overwrites bytes in place and keeps the audio
  // behind them. After a seek past the end, resize fills the gap with zeros.
  if (end > m->bytes.size()) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->pos, ptr, static_cast<std::size_t>(count));
  m->pos += count;
  return count;
}

sf_count_t mem_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// The clip as the bytes of a 16-bit PCM WAV file.
template <class T>
std::string wav_bytes(const EditorClip<T>& clip, int sample_rate) {
  // The callbacks must stand in the order of the fields of SF_VIRTUAL_IO: length, seek, read,
  // write, tell.
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  MemoryFile mem;
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = static_cast<int>(clip.channels);
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
  // There is no handle to ask after a failed open, so the message comes from libsndfile's global
  // error state through a null handle.
  if (!f) throw SaveError(std::string("cannot encode the recording: ") + sf_strerror(nullptr));
  // Without clipping, libsndfile wraps a sample beyond full scale round to the other sign.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const std::size_t frames = clip.frames();
  // Sized by whole frames, so samples of an incomplete last frame are left out. Both clip types go
  // through double, and libsndfile does the conversion to 16 bits.
  std::vector<double> samples(frames * clip.channels);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<double>(clip.data[i]);
    // NaN has no 16-bit value, so it is stored as silence.
    samples[i] = std::isnan(v) ? 0.0 : v;
  }
  const sf_count_t written = sf_writef_double(f, samples.data(), static_cast<sf_count_t>(frames));
  // The text is copied before sf_close, which invalidates the handle it is read from.
  const std::string error = sf_strerror(f);
  sf_close(f);
  // Checked after the close so that the handle is released on this path too.
  if (written != static_cast<sf_count_t>(frames)) throw SaveError("cannot encode the recording: " + error);
  return mem.bytes;
}

// Turns the false return of the atomic write into a SaveError carrying its text, so callers need
// to handle only exceptions.
void write_atomic(const fs::path& path, std::string_view bytes) {
  std::string error;
  if (!common::write_file_atomic(path, bytes, &error)) throw SaveError(error);
}

}  // namespace

// Sets rate only when the read succeeds; on an exception the caller's value is untouched. Samples
// come back as double, whatever the file's own format.
EditorClip<double> read_sound_file(const fs::path& path, int& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error(sf_strerror(nullptr));
  const auto channels = static_cast<std::size_t>(std::max(info.channels, 1));
  std::vector<double> data;
  // The header's frame count is only a hint: read until the data ends.
  data.reserve(static_cast<std::size_t>(std::clamp<sf_count_t>(info.frames, 0, 1 << 22)) * channels);
  // Counted in frames, so the buffer holds this many samples for each channel.
  constexpr sf_count_t kBlock = 65536;
  std::vector<double> block(static_cast<std::size_t>(kBlock) * channels);
  for (;;) {
    const sf_count_t n = sf_readf_double(f, block.data(), kBlock);
    if (n <= 0) break;
    // The last block is usually short, so only the n frames just read are appended; the rest of
    // the buffer still holds older samples.
    data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * info.channels));
  }
  sf_close(f);
  if (info.samplerate <= 0) throw std::runtime_error("the file has no sample rate");
  rate = info.samplerate;
  // A one-channel file becomes a flat clip, so a clip with a channel axis from here has two or
  // more channels.
  return channels == 1 ? flat_clip(std::move(data)) : frames_clip(std::move(data), channels);
}

// Failures leave as SaveError, the type the other write helpers here throw too. A SaveError is
// caught first and passed on as it is instead of being wrapped again.
void _save_volume(const fs::path& bank_dir, int slot_number, long long volume) {
  try {
    SlotFiles(bank_dir, slot_number).set_gain_of_new_recording(volume);
  } catch (const SaveError&) {
    throw;
  } catch (const std::exception& e) {
    throw SaveError(e.what());
  }
}

namespace {

// The old recording, if any, to the backup, then the new one and its volume, all while the
// slot's file lock is held (the gate's write runs under it): a capture that lands before or
// after keeps its own volume, never the editor's.
void replace_recording(const SlotFiles& files, std::string_view bytes, long long volume) {
  // A slot without a recording has nothing to back up and goes straight to the write.
  std::error_code ec;
  if (fs::exists(files.recording(), ec)) {
    try {
      // A failed backup ends the save before the recording is touched, so the old one stays in
      // place.
      vorlix_engine_embeddable::keep_as_backup(files);
    } catch (const std::exception& e) {
      throw SaveError(e.what());
    }
  }
  write_atomic(files.recording(), bytes);
  // Comes last, so a failed recording write leaves the volume file alone. If this step fails, the
  // new recording is already in place.
  _save_volume(files.bank_dir(), files.slot(), volume);
}

}  // namespace

template <class T>
void save_slot(const fs::path& bank_dir, int slot_number, const EditorClip<T>& clip, int sample_rate,
               long long volume) {
  const SlotFiles files(bank_dir, slot_number);
  // Encoding runs before the lock is taken: the lock covers only the file work, and a clip that
  // cannot be encoded changes nothing on disk.
  const std::string bytes = wav_bytes(clip, sample_rate);
  // Held until the function returns, across backup, recording and volume. replace_recording must
  // not lock it again, as std::mutex is not recursive.
  std::lock_guard<std::mutex> file_lock(vorlix_engine_embeddable::slot_file_lock(slot_number));
  replace_recording(files, bytes, volume);
}

template <class T>
bool save_slot_unless_kept(const fs::path& bank_dir, int slot_number, const EditorClip<T>& clip, int sample_rate,
                           long long volume, RecordingVersion& read,
                           const std::function<bool(const RecordingVersion&)>& replace_newer) {
  const SlotFiles files(bank_dir, slot_number);
  const std::string bytes = wav_bytes(clip, sample_rate);
  // No lock is taken here, because the gate calls the lambda with the slot's lock already held.
  // The gate decides whether the lambda runs, and its result is returned unchanged; an exception
  // from replace_recording starts inside that call.
  return vorlix_engine_embeddable::write_slot_unless_kept(
      files, read, [&](bool) { replace_recording(files, bytes, volume); }, replace_newer);
}

using vorlix_engine_embeddable::ReplaceNewer;
// The save templates are defined in this source file, so each sample type a caller may save has to
// be instantiated here.
template void save_slot(const fs::path&, int, const EditorClip<float>&, int, long long);
template void save_slot(const fs::path&, int, const EditorClip<double>&, int, long long);
template bool save_slot_unless_kept(const fs::path&, int, const EditorClip<float>&, int, long long, RecordingVersion&,
                                    const ReplaceNewer&);
template bool save_slot_unless_kept(const fs::path&, int, const EditorClip<double>&, int, long long, RecordingVersion&,
                                    const ReplaceNewer&);

}  // namespace vorlix::trim_editor
