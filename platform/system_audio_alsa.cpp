// The sound server's devices as ALSA devices: one PCM of our own over the server's ALSA plugin,
// with the sink or source as its parameter, so that a stream reaches exactly the device the
// user chose, through the server, whatever ALSA names the system's configuration holds.
#include <alsa/asoundlib.h>

#include <cstring>
#include <string>

#include "platform/system_audio.h"

namespace vorlix::platform {

namespace {

constexpr const char* PCM_NAME = "vorlix_server_device";
// DEVICE has no default: a missing device must never fall to the server's default one.
constexpr const char* PCM_DEFINITION =
    "pcm.vorlix_server_device {\n"
    "  @args [ DEVICE ]\n"
    "  @args.DEVICE { type string }\n"
    "  type pulse\n"
    "  device $DEVICE\n"
    "}\n";

std::string alsa_text(int err) {
  const char* t = snd_strerror(err);
  return t ? t : "unknown error";
}

// Adds the definition to ALSA's configuration unless it is there. The configuration is read
// afresh first when its files changed, so that the open that follows (which makes the same
// check) keeps the tree with the definition in it.
void define_pcm() {
  int err = snd_config_update();
  if (err < 0 || !snd_config) throw SystemAudioError("Could not read ALSA's configuration: " + alsa_text(err));
  snd_config_t* found = nullptr;
  if (snd_config_search(snd_config, (std::string("pcm.") + PCM_NAME).c_str(), &found) == 0) return;
  snd_input_t* in = nullptr;
  err = snd_input_buffer_open(&in, PCM_DEFINITION, static_cast<ssize_t>(std::strlen(PCM_DEFINITION)));
  if (err < 0) throw SystemAudioError("Could not define the sound server's ALSA device: " + alsa_text(err));
  err = snd_config_load(snd_config, in);
  snd_input_close(in);
  if (err < 0) throw SystemAudioError("Could not define the sound server's ALSA device: " + alsa_text(err));
}

// The definition of the PCM called `name` under ALSA's "pcm" node (nullptr: none).
snd_config_t* pcm_definition(snd_config_t* top, const std::string& name) {
  snd_config_t* pcms = nullptr;
  if (snd_config_search(top, "pcm", &pcms) < 0) return nullptr;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, pcms) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(n, &id) == 0 && id && name == id) return n;
  }
  return nullptr;
}

std::string string_at(snd_config_t* node, const char* key) {
  snd_config_t* n = nullptr;
  const char* s = nullptr;
  if (snd_config_search(node, key, &n) < 0 || snd_config_get_string(n, &s) < 0 || !s) return {};
  return s;
}

}  // namespace

std::string sound_server_device_of_pcm(const std::string& pcm, bool capture) {
  if (snd_config_update() < 0 || !snd_config) return {};
  snd_config_t* node = pcm_definition(snd_config, pcm);
  // A few steps at most: a definition that leads back to itself ends here too.
  for (int step = 0; node && step < 8; ++step) {
    const std::string type = string_at(node, "type");
    if (type == "pulse") return string_at(node, "device");
    const char* inner = type == "asym" ? (capture ? "capture.pcm" : "playback.pcm")
                        : type == "plug" ? "slave.pcm"
                                         : nullptr;
    snd_config_t* next = nullptr;
    if (!inner || snd_config_search(node, inner, &next) < 0) return {};
    // Defined in place, or named.
    const char* named = nullptr;
    node = snd_config_get_type(next) == SND_CONFIG_TYPE_COMPOUND ? next
           : snd_config_get_string(next, &named) == 0 && named ? pcm_definition(snd_config, named)
                                                                 : nullptr;
  }
  return {};
}

std::string sound_server_pcm(const std::string& name) {
  if (name.empty()) throw SystemAudioError("No sound server device named");
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\')
      throw SystemAudioError("The sound server device '" + name + "' cannot be opened by name");
  }
  define_pcm();
  return std::string(PCM_NAME) + ":DEVICE=\"" + name + "\"";
}

}  // namespace vorlix::platform
