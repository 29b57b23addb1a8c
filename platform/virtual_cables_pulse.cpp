// The cable layer's sound-server side on libpulse, and its ALSA side on libasound.
#include <alsa/asoundlib.h>

#include "platform/pulse_connection.h"
#include "platform/virtual_cables.h"

namespace vorlix::platform::virtual_cables {

namespace {

using pulse::pa_text;
using pulse::PulseConnection;
using pulse::text_or_empty;

// Each call opens a connection of its own and closes it on return, so no server state is kept
// between calls. The libpulse callbacks are plain functions that capture nothing: the result
// travels through ud to a local variable, which has to outlive the wait.
class PulseCableServer final : public CableServer {
 public:
  PulseCableServer(std::string server, double timeout_s) : server_(std::move(server)), timeout_(timeout_s) {}

  // PipeWire's pulse server puts "PipeWire" into the server name it reports, so a search inside
  // the name is enough. If no name arrives the answer is false.
  bool is_pipewire() override {
    auto c = connect();
    std::string name;
    auto cb = [](pa_context*, const pa_server_info* info, void* ud) {
      if (info && info->server_name) *static_cast<std::string*>(ud) = info->server_name;
    };
    wait(*c, pa_context_get_server_info(c->ctx(), cb, &name), "read the sound server's settings");
    return name.find("PipeWire") != std::string::npos;
  }

  std::vector<std::string> sink_names() override {
    auto c = connect();
    std::vector<std::string> out;
    auto cb = [](pa_context*, const pa_sink_info* info, int eol, void* ud) {
      // The list callback runs once for each device and once more with eol set, when there is no
      // device to read.
      if (!eol && info) static_cast<std::vector<std::string>*>(ud)->push_back(text_or_empty(info->name));
    };
    wait(*c, pa_context_get_sink_info_list(c->ctx(), cb, &out), "list the playback devices");
    return out;
  }

  std::vector<std::string> source_names() override {
    auto c = connect();
    std::vector<std::string> out;
    auto cb = [](pa_context*, const pa_source_info* info, int eol, void* ud) {
      if (!eol && info) static_cast<std::vector<std::string>*>(ud)->push_back(text_or_empty(info->name));
    };
    wait(*c, pa_context_get_source_info_list(c->ctx(), cb, &out), "list the recording devices");
    return out;
  }

  std::string default_sink() override {
    auto c = connect();
    std::string name;
    auto cb = [](pa_context*, const pa_server_info* info, void* ud) {
      if (info && info->default_sink_name) *static_cast<std::string*>(ud) = info->default_sink_name;
    };
    wait(*c, pa_context_get_server_info(c->ctx(), cb, &name), "read the sound server's settings");
    return name;
  }

  std::vector<ServerModule> modules() override {
    auto c = connect();
    std::vector<ServerModule> out;
    auto cb = [](pa_context*, const pa_module_info* info, int eol, void* ud) {
      if (eol || !info) return;
      // libpulse's info is valid only during the callback, so its texts are taken here.
      static_cast<std::vector<ServerModule>*>(ud)->push_back(
          ServerModule{info->index, text_or_empty(info->name), text_or_empty(info->argument)});
    };
    wait(*c, pa_context_get_module_info_list(c->ctx(), cb, &out), "list the sound server's modules");
    return out;
  }

  unsigned load_module(const std::string& name, const std::string& argument) override {
    auto c = connect();
    // Starts as invalid, which is also what libpulse reports for a refused module, so a missing
    // answer and a refusal end in the same error.
    uint32_t index = PA_INVALID_INDEX;
    auto cb = [](pa_context*, uint32_t idx, void* ud) { *static_cast<uint32_t*>(ud) = idx; };
    wait(*c, pa_context_load_module(c->ctx(), name.c_str(), argument.c_str(), cb, &index), "load a module");
    // The error number belongs to this connection and has to be read before c is destroyed.
    if (index == PA_INVALID_INDEX) throw CableError(name + " was refused: " + pa_text(pa_context_errno(c->ctx())));
    return index;
  }

  void unload_module(unsigned index) override {
    auto c = connect();
    // Zero until the server confirms, so silence counts as failure.
    int ok = 0;
    auto cb = [](pa_context*, int success, void* ud) { *static_cast<int*>(ud) = success; };
    wait(*c, pa_context_unload_module(c->ctx(), index, cb, &ok), "unload a module");
    if (!ok)
      throw CableError("Could not unload module #" + std::to_string(index) + ": " +
                       pa_text(pa_context_errno(c->ctx())));
  }

 private:
  // Turns what the connection throws into CableError, the one error type this class promises its
  // callers; wait() does the same for the requests. An empty server_ is passed on as null instead
  // of as a name.
  std::unique_ptr<PulseConnection> connect() {
    try {
      return std::make_unique<PulseConnection>(timeout_, "Vorlix cables", server_.empty() ? nullptr : server_.c_str());
    } catch (const std::exception& e) {
      throw CableError(e.what());
    }
  }

  static void wait(PulseConnection& c, pa_operation* op, const char* what) {
    try {
      c.wait(op, what);
    } catch (const std::exception& e) {
      throw CableError(e.what());
    }
  }

  std::string server_;
  double timeout_;
};

}  // namespace

std::shared_ptr<CableServer> make_pulse_cable_server(const std::string& server, double timeout_s) {
  return std::make_shared<PulseCableServer>(server, timeout_s);
}

// Gives those of the asked names that have an entry directly under "pcm" in ALSA's configuration.
// Only the definition is looked up; no device is opened, so a name can be defined and still fail
// to play.
std::set<std::string> alsa_defined_names(const std::vector<std::string>& names) {
  snd_config_t* top = nullptr;
  snd_config_update_t* update = nullptr;
  // A private tree read the way ALSA reads its configuration for a new program.
  int err = snd_config_update_r(&top, &update, nullptr);
  if (err < 0) {
    // A failed read may leave either object behind, and both are owned here.
    if (top) snd_config_delete(top);
    if (update) snd_config_update_free(update);
    throw CableError(std::string("ALSA's configuration cannot be read: ") + snd_strerror(err));
  }
  std::set<std::string> out;
  snd_config_t* pcm = nullptr;
  // A configuration without a "pcm" section is no error; the result is just empty.
  if (top && snd_config_search(top, "pcm", &pcm) >= 0) {
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, pcm) {
      const char* id = nullptr;
      if (snd_config_get_id(snd_config_iterator_entry(i), &id) < 0 || !id) continue;
      // The id comes without the quotes of the configuration file, so names with spaces compare
      // directly.
      for (const auto& n : names)
        if (n == id) out.insert(n);
    }
  }
  // pcm points into this tree and goes with it, so it is not freed by itself; out holds strings of
  // its own.
  if (top) snd_config_delete(top);
  if (update) snd_config_update_free(update);
  return out;
}

// Drops ALSA's process-wide tree, which alsa_defined_names neither fills nor reads.
void free_alsa_configuration_cache() { snd_config_update_free_global(); }

}  // namespace vorlix::platform::virtual_cables
