// The cable layer's test doubles: a sound server in memory and a whole layer set by hand.
#include <algorithm>

#include "platform/virtual_cables.h"

namespace vorlix::platform::virtual_cables {

void FakeCableServer::set_pipewire(bool on) {
  std::lock_guard lk(mu_);
  pipewire_ = on;
}

void FakeCableServer::add_sink(const std::string& name) {
  std::lock_guard lk(mu_);
  sinks_.push_back(name);
}

void FakeCableServer::add_source(const std::string& name) {
  std::lock_guard lk(mu_);
  sources_.push_back(name);
}

void FakeCableServer::set_default_sink(const std::string& name) {
  std::lock_guard lk(mu_);
  default_sink_ = name;
}

// Counts load attempts from this call on: with nth 2 the next load works and takes the counter to
// 1, the one after takes it to 0 and throws. Later loads work again, since 0 means no planned
// failure.
void FakeCableServer::fail_load(int nth, const std::string& text) {
  std::lock_guard lk(mu_);
  fail_at_ = nth;
  fail_text_ = text;
}

void FakeCableServer::set_unreachable(std::optional<std::string> text) {
  std::lock_guard lk(mu_);
  unreachable_ = std::move(text);
}

std::vector<std::string> FakeCableServer::log() const {
  std::lock_guard lk(mu_);
  return log_;
}

// Reads unreachable_ without locking; the methods here call it with mu_ already held.
void FakeCableServer::check() const {
  if (unreachable_) throw CableError(*unreachable_);
}

bool FakeCableServer::is_pipewire() {
  std::lock_guard lk(mu_);
  check();
  return pipewire_;
}

std::vector<std::string> FakeCableServer::sink_names() {
  std::lock_guard lk(mu_);
  check();
  return sinks_;
}

std::vector<std::string> FakeCableServer::source_names() {
  std::lock_guard lk(mu_);
  check();
  return sources_;
}

std::string FakeCableServer::default_sink() {
  std::lock_guard lk(mu_);
  check();
  return default_sink_;
}

std::vector<ServerModule> FakeCableServer::modules() {
  std::lock_guard lk(mu_);
  check();
  return modules_;
}

unsigned FakeCableServer::load_module(const std::string& name, const std::string& argument) {
  std::lock_guard lk(mu_);
  check();
  // Logged before the planned failure, so a refused load still shows in the log, while an
  // unreachable server leaves no entry.
  log_.push_back("load " + name + " " + argument);
  if (fail_at_ > 0 && --fail_at_ == 0) throw CableError(fail_text_);
  // Taken after the failure check, so a refused load uses up no index.
  const unsigned index = next_++;
  modules_.push_back({index, name, argument});
  // Finds a value only when the key opens the argument. For "sink_name=abc rate=48000" the key has
  // 10 characters and the first space is at 13, which leaves the 3 of "abc". Without a space the
  // length is huge and substr stops at the end.
  auto first_value = [&](const std::string& key) -> std::optional<std::string> {
    if (argument.rfind(key, 0) != 0) return std::nullopt;
    return argument.substr(key.size(), argument.find(' ') - key.size());
  };
  if (auto sink = first_value("sink_name="); sink && name == "module-null-sink") {
    sinks_.push_back(*sink);
    // Kept by index, because unload_module is given nothing else to find the sink by.
    module_sinks_[index] = *sink;
  }
  if (auto source = first_value("source_name="); source && name == "module-remap-source") {
    sources_.push_back(*source);
    module_sources_[index] = *source;
  }
  return index;
}

void FakeCableServer::unload_module(unsigned index) {
  std::lock_guard lk(mu_);
  check();
  // Logged before the lookup, so an attempt on an unknown index is recorded too.
  log_.push_back("unload " + std::to_string(index));
  auto it = std::find_if(modules_.begin(), modules_.end(), [&](const ServerModule& m) { return m.index == index; });
  if (it == modules_.end()) throw CableError("No module #" + std::to_string(index));
  modules_.erase(it);
  if (auto s = module_sinks_.find(index); s != module_sinks_.end()) {
    // Works by name: each entry equal to the module's sink goes, one from add_sink included.
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), s->second), sinks_.end());
    module_sinks_.erase(s);
  }
  if (auto s = module_sources_.find(index); s != module_sources_.end()) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), s->second), sources_.end());
    module_sources_.erase(s);
  }
}

void FakeVirtualCables::set_ready(bool ready) {
  std::lock_guard lk(mu_);
  ready_ = ready;
}

void FakeVirtualCables::set_setup_failure(std::optional<std::string> text) {
  std::lock_guard lk(mu_);
  setup_failure_ = std::move(text);
}

std::vector<std::string> FakeVirtualCables::calls() const {
  std::lock_guard lk(mu_);
  return calls_;
}

// Built from the method alone. It touches no member, so it takes no lock and adds nothing to
// calls_.
Plan FakeVirtualCables::plan(const std::string& method) {
  Plan p;
  for (const Cable& c : cables_for(method)) {
    p.sinks.push_back(c.input_name);
    p.sources.push_back(c.output_name);
  }
  p.listen_loopback = method == "ab";
  p.alsa_file = "~/.config/alsa/asoundrc";
  p.login_file = "~/.config/pulse/default.pa";
  return p;
}

// Everything but the reachable server follows ready_, so a status is either wholly set up or
// wholly absent; the loopback also needs the method "ab".
CableStatus FakeVirtualCables::status(const std::string& method) {
  std::lock_guard lk(mu_);
  calls_.push_back("status " + method);
  CableStatus st;
  st.server_reachable = true;
  for (const Cable& c : cables_for(method)) {
    st.sinks[c.sink] = ready_;
    st.sources[c.source] = ready_;
  }
  for (const auto& n : alsa_names_for(method)) st.alsa_defined[n] = ready_;
  st.listen_loopback = ready_ && method == "ab";
  st.persistent = ready_;
  return st;
}

// The call is recorded even when it fails, and a failure leaves ready_ as it was. The failure
// stays in force until set_setup_failure is given nullopt.
void FakeVirtualCables::setup(const std::string& method) {
  std::lock_guard lk(mu_);
  calls_.push_back("setup " + method);
  if (setup_failure_) throw CableError(*setup_failure_);
  ready_ = true;
}

// The result is empty even if the cables were ready, so a caller sees neither work done nor
// errors.
Removal FakeVirtualCables::remove() {
  std::lock_guard lk(mu_);
  calls_.push_back("remove");
  ready_ = false;
  return {};
}

}  // namespace vorlix::platform::virtual_cables
