// Writes the nine profile-switch confirmations: profile N is N soft beeps (a sine with a
// quiet octave above, 70 ms each with 5 ms fades, 60 ms apart, rising slightly in pitch),
// 44100 Hz mono, as MP3 through libsndfile.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_profile_sounds OUT_DIR\n");
    return 2;
  }
  constexpr int kRate = 44100;
  constexpr double kPi = 3.14159265358979323846;
  const int beep = kRate * 70 / 1000, gap = kRate * 60 / 1000, fade = kRate * 5 / 1000;
  for (int n = 1; n <= 9; ++n) {
    std::vector<float> s;
    for (int b = 0; b < n; ++b) {
      const double f = 880.0 * std::pow(2.0, b / 24.0);
      for (int i = 0; i < beep; ++i) {
        const double env = std::min({1.0, i / double(fade), (beep - 1 - i) / double(fade)});
        const double t = i / double(kRate);
        s.push_back(static_cast<float>(0.25 * env * (std::sin(2 * kPi * f * t) + 0.2 * std::sin(4 * kPi * f * t))));
      }
      if (b + 1 < n) s.insert(s.end(), gap, 0.0f);
    }
    s.insert(s.end(), kRate / 20, 0.0f);  // a short tail, so the encoder's padding cuts no beep
    const std::string path = std::string(argv[1]) + "/profile_" + std::to_string(n) + ".mp3";
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
      return 1;
    }
    if (sf_writef_float(sf, s.data(), static_cast<sf_count_t>(s.size())) != static_cast<sf_count_t>(s.size())) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(sf));
      sf_close(sf);
      return 1;
    }
    sf_close(sf);
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}
