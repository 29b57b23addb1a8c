#include "platform/media_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace vorlix::platform {

namespace {

// Containers that hold their own audio. Playlists, concatenation lists and image
// sequences are left out: they would open further files or streams named inside the file.
constexpr const char* kFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,aac,mp3,wav,w64,flac,ogg,matroska,webm,aiff,asf,caf,ac3,eac3,amr,"
    "ape,wv,tta,au,dts,truehd,mpc,mpc8,tak,loas,mpeg,mpegts,avi,flv";

// Every audio decoder of this FFmpeg, and nothing else: a file's pictures and video (a cover
// picture in an MP4, the video of an AVI) are never decoded, so no image or video decoder
// ever sees a file from outside.
const std::string& audio_decoders() {
  static const std::string list = [] {
    std::string out;
    void* at = nullptr;
    while (const AVCodec* c = av_codec_iterate(&at)) {
      if (!av_codec_is_decoder(c) || c->type != AVMEDIA_TYPE_AUDIO) continue;
      if (!out.empty()) out += ',';
      out += c->name;
    }
    return out;
  }();
  return list;
}

[[noreturn]] void fail_step(const char* step, int status) {
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<std::uint32_t>(status));
  throw MediaReaderError(std::string("Audio decoder failed to ") + step + " (error 0x" + code + ")");
}

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

// Converts decoded frames to interleaved floats in the format of the first frame and hands
// each converted piece on. A frame in another layout or rate is converted to that format, so
// that a change part-way never reinterprets what came before it.
class Collector {
 public:
  using Emit = std::function<void(const float* samples, std::size_t frames)>;

  explicit Collector(Emit emit) : emit_(std::move(emit)) {}

  ~Collector() { av_channel_layout_uninit(&in_layout_); av_channel_layout_uninit(&out_layout_); }

  int channels() const { return channels_; }
  int rate() const { return rate_; }
  // Every frame converted so far.
  std::size_t frames() const { return frames_; }

  // False when the frame carries no usable format (it is skipped as damaged).
  bool add(const AVFrame* frame) {
    if (frame->nb_samples <= 0) return true;
    if (frame->ch_layout.nb_channels <= 0 || frame->sample_rate <= 0 || frame->format < 0) return false;
    if (channels_ == 0) {
      channels_ = frame->ch_layout.nb_channels;
      rate_ = frame->sample_rate;
      if (av_channel_layout_copy(&out_layout_, &frame->ch_layout) < 0) fail_step("read the format", AVERROR(ENOMEM));
      if (out_layout_.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_uninit(&out_layout_);
        av_channel_layout_default(&out_layout_, channels_);
      }
    }
    if (!swr_ || av_channel_layout_compare(&in_layout_, &frame->ch_layout) != 0 ||
        in_rate_ != frame->sample_rate || in_format_ != frame->format) {
      flush();
      reconfigure(frame);
    }
    convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    return true;
  }

  // Takes out what the converter still holds.
  void flush() {
    if (swr_) convert(nullptr, 0);
  }

  // True once a frame came in another layout, rate or sample format than the first.
  bool format_changed() const { return changed_; }

 private:
  void reconfigure(const AVFrame* frame) {
    if (swr_) changed_ = true;
    av_channel_layout_uninit(&in_layout_);
    AVChannelLayout in{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) {
      fail_step("read the format", AVERROR(ENOMEM));
    }
    SwrContext* raw = nullptr;
    int r = swr_alloc_set_opts2(&raw, &out_layout_, AV_SAMPLE_FMT_FLT, rate_, &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    swr_.reset(raw);
    if (r < 0) fail_step("read the format", r);
    // Fewer channels are their mean, more are copies: the level stays the file's own.
    av_opt_set_double(swr_.get(), "rematrix_maxval", 1.0, 0);
    r = swr_init(swr_.get());
    if (r < 0) fail_step("read the format", r);
    // Remember the frame's own layout (also when unspecified) to see the next change.
    if (av_channel_layout_copy(&in_layout_, &frame->ch_layout) < 0) fail_step("read the format", AVERROR(ENOMEM));
    in_rate_ = frame->sample_rate;
    in_format_ = frame->format;
  }

  void convert(const uint8_t** in, int in_frames) {
    int room = swr_get_out_samples(swr_.get(), in_frames);
    if (room < 0) fail_step("read the audio", room);
    if (room == 0) return;
    piece_.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels_));
    uint8_t* dst = reinterpret_cast<uint8_t*>(piece_.data());
    int got = swr_convert(swr_.get(), &dst, room, in, in_frames);
    if (got < 0) fail_step("read the audio", got);
    if (got == 0) return;
    frames_ += static_cast<std::size_t>(got);
    emit_(piece_.data(), static_cast<std::size_t>(got));
  }

  Emit emit_;
  std::vector<float> piece_;  // one converted frame
  int channels_ = 0;
  int rate_ = 0;
  std::size_t frames_ = 0;
  std::unique_ptr<SwrContext, SwrFreer> swr_;
  AVChannelLayout in_layout_{};
  AVChannelLayout out_layout_{};
  int in_rate_ = 0;
  int in_format_ = -1;
  bool changed_ = false;
};

}  // namespace

MediaStreamEnd read_media_stream(const std::filesystem::path& path, std::optional<double> max_seconds,
                                 const MediaBlocks& blocks) {
  // The reader logs nothing; its failures are its result.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(full, ec);
  if (!ec) full = resolved;
  // "file:" keeps the path a path: a name like "http://..." or "concat:..." is a file name.
  const std::string url = "file:" + full.string();

  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  av_dict_set(&opts, "format_whitelist", kFormats, 0);
  av_dict_set(&opts, "codec_whitelist", audio_decoders().c_str(), 0);
  AVFormatContext* raw_fmt = nullptr;
  int r = avformat_open_input(&raw_fmt, url.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (r < 0) fail_step("open the file", r);
  std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw_fmt);
  // Probing decodes a little of every stream it is left; only the audio is ever used.
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    if (fmt->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) fmt->streams[i]->discard = AVDISCARD_ALL;
  }
  r = avformat_find_stream_info(fmt.get(), nullptr);
  if (r < 0) fail_step("open the file", r);

  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (index == AVERROR_DECODER_NOT_FOUND) fail_step("decode this format", index);
  if (index < 0) fail_step("find audio in the file", index);
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    if (static_cast<int>(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
  }
  AVStream* stream = fmt->streams[index];

  std::unique_ptr<AVCodecContext, CodecFreer> dec(avcodec_alloc_context3(codec));
  if (!dec) fail_step("set up", AVERROR(ENOMEM));
  r = avcodec_parameters_to_context(dec.get(), stream->codecpar);
  if (r < 0) fail_step("set up", r);
  dec->pkt_timebase = stream->time_base;
  AVDictionary* dec_opts = nullptr;
  av_dict_set(&dec_opts, "codec_whitelist", audio_decoders().c_str(), 0);
  r = avcodec_open2(dec.get(), codec, &dec_opts);
  av_dict_free(&dec_opts);
  if (r < 0) fail_step("decode this format", r);

  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame) fail_step("set up", AVERROR(ENOMEM));

  // Converted audio waits here until it is known to belong to the result: the encoder's
  // padding at the end (below) is cut off before it is handed on.
  std::vector<float> held;
  std::size_t passed = 0;  // frames handed on
  Collector collect([&held, &collect](const float* p, std::size_t n) {
    held.insert(held.end(), p, p + n * static_cast<std::size_t>(collect.channels()));
  });
  const auto hand_on = [&](std::size_t upto) {
    if (upto <= passed) return;
    const std::size_t n = upto - passed;
    const auto samples = static_cast<std::ptrdiff_t>(n * static_cast<std::size_t>(collect.channels()));
    blocks(held.data(), n, collect.channels(), collect.rate());
    held.erase(held.begin(), held.begin() + samples);
    passed = upto;
  };
  // Damaged packets are skipped, as a player would; only a file of which nothing decodes
  // is reported as damaged.
  long long damaged = 0;
  // The span of the source's own audio. An encoder adds priming samples before it and
  // padding after it; a container that knows of them marks both: the samples to skip at the
  // start reach the decoder with the first packet (libavcodec drops them and moves the
  // timestamps on), and an MP4 edit list ends the last packet's duration where the source
  // ended. So the audio ends at the latest end of a packet, counted from the first decoded
  // sample. Known only when every packet carries its time and duration, time never runs
  // backwards and the format holds throughout (a stream whose clock restarts part-way, or
  // whose durations were counted at a rate that later changed, would otherwise lose real
  // audio). It is applied only to a stream whose container marks priming or padding: where
  // nothing is marked (ASF, for one, times its packets in whole milliseconds and the decoder's
  // first frame comes packets late) the packet times say nothing about the source's end, and
  // the decoder's output is the audio.
  bool span_known = true;
  bool marked = stream->codecpar->initial_padding > 0 || stream->codecpar->trailing_padding > 0;
  std::int64_t last_pts = AV_NOPTS_VALUE;
  std::int64_t end_ts = AV_NOPTS_VALUE;
  std::int64_t first_ts = AV_NOPTS_VALUE;
  // The padding can only be cut while the span is known; audio that the span already covers
  // never is, so it goes on at once. A file whose packets' times fall far behind its decoded
  // audio would make the held part grow: past this many samples nothing is cut any more.
  constexpr std::size_t kMaxHeld = std::size_t{1} << 21;
  bool may_cut = true;
  const auto span_frames = [&]() -> std::size_t {
    if (end_ts == AV_NOPTS_VALUE || first_ts == AV_NOPTS_VALUE || end_ts <= first_ts) return 0;
    const std::int64_t span = av_rescale_q(end_ts - first_ts, stream->time_base, AVRational{1, collect.rate()});
    return span > 0 ? static_cast<std::size_t>(span) : 0;
  };
  const auto hand_on_safe = [&] {
    if (collect.channels() == 0) return;
    if (!span_known || collect.format_changed() || first_ts == AV_NOPTS_VALUE) may_cut = false;
    std::size_t upto = collect.frames();
    if (may_cut) {
      upto = std::min(upto, span_frames());
      if ((collect.frames() - upto) * static_cast<std::size_t>(collect.channels()) > kMaxHeld) {
        may_cut = false;
        upto = collect.frames();
      }
    }
    hand_on(upto);
  };

  auto drain = [&] {
    while (true) {
      int rr = avcodec_receive_frame(dec.get(), frame.get());
      if (rr == AVERROR(EAGAIN) || rr == AVERROR_EOF) return;
      if (rr == AVERROR_INVALIDDATA) {
        ++damaged;
        return;
      }
      if (rr < 0) fail_step("read the audio", rr);
      const bool first = collect.channels() == 0;
      if (!collect.add(frame.get())) {
        ++damaged;
      } else if (first && collect.channels() != 0) {
        first_ts = frame->pts;
      }
      av_frame_unref(frame.get());
    }
  };

  while (true) {
    r = av_read_frame(fmt.get(), packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) fail_step("read the audio", r);
    if (packet->stream_index == index) {
      if (packet->pts == AV_NOPTS_VALUE || packet->duration <= 0 ||
          (last_pts != AV_NOPTS_VALUE && packet->pts < last_pts)) {
        span_known = false;
      }
      if (packet->pts != AV_NOPTS_VALUE) last_pts = packet->pts;
      if ((packet->flags & AV_PKT_FLAG_DISCARD) ||
          av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, nullptr) != nullptr) {
        marked = true;
      }
      if (span_known && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
        // Packets outside the edit list are decoded only to prime the decoder.
        const std::int64_t end = packet->pts + packet->duration;
        if (end_ts == AV_NOPTS_VALUE || end > end_ts) end_ts = end;
      }
      int s = avcodec_send_packet(dec.get(), packet.get());
      av_packet_unref(packet.get());
      if (s == AVERROR_INVALIDDATA) {
        ++damaged;
      } else if (s < 0 && s != AVERROR(EAGAIN)) {
        fail_step("read the audio", s);
      }
      drain();
      if (max_seconds && collect.rate() > 0 &&
          static_cast<double>(collect.frames()) > *max_seconds * collect.rate()) {
        return MediaStreamEnd{passed, collect.channels(), collect.rate(), true};
      }
      hand_on_safe();
    } else {
      av_packet_unref(packet.get());
    }
  }
  if (avcodec_send_packet(dec.get(), nullptr) >= 0) drain();
  collect.flush();

  if (collect.channels() <= 0 || collect.frames() == 0) {
    if (damaged > 0) throw MediaReaderError("Audio decoder reported a damaged file");
    throw MediaReaderError("no audio in the file");
  }
  hand_on_safe();
  std::size_t frames = collect.frames();
  if (marked && may_cut) {
    // The encoder's padding after the source's end.
    const std::size_t span = span_frames();
    if (span > 0 && span < frames) frames = span;
  }
  hand_on(frames);
  return MediaStreamEnd{passed, collect.channels(), collect.rate(), false};
}

MediaAudio read_media_file(const std::filesystem::path& path, std::optional<double> max_seconds) {
  MediaAudio out;
  const MediaStreamEnd end =
      read_media_stream(path, max_seconds, [&out](const float* samples, std::size_t frames, int channels, int) {
        out.samples.insert(out.samples.end(), samples, samples + frames * static_cast<std::size_t>(channels));
      });
  out.channels = end.channels;
  out.rate = end.rate;
  out.too_long = end.too_long;
  return out;
}


}  // namespace vorlix::platform
