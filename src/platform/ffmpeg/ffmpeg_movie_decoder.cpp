// The movie decoder on FFmpeg: libavformat demuxes through a custom
// AVIOContext over the caller's byte source (so packs work), libavcodec
// decodes, libswscale turns pictures into padded BGR rows and libswresample
// turns sound into 44.1 kHz stereo 16-bit.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// Pictures beyond this are refused: they cannot be a game's movie, and a
// damaged header must not make the decoder allocate gigabytes.
constexpr int64_t kMaxPixels = 4096 * 4096;
// Sound outside these rates is not played, for the same reason: the
// resampler's filter for a damaged rate of a billion samples a second takes
// minutes and gigabytes to build, and a rate of a few samples a second would
// come out tens of thousands of times longer.
constexpr int kMinAudioRate = 1000, kMaxAudioRate = 768000;

std::string ErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

void SetError(GxMovieDecoderError* error, int code, const std::string& text) {
  if (!error) return;
  error->code = code;
  error->text = code ? text + " (" + ErrorText(code) + ")" : text;
}

class FFmpegMovieDecoder final : public GxMovieDecoder {
 public:
  FFmpegMovieDecoder() {
    // the library's own chatter about damaged data would flood stderr; the
    // engine logs what matters itself
    av_log_set_level(AV_LOG_QUIET);
  }
  ~FFmpegMovieDecoder() override { CloseAll(); }

  bool Open(GxMovieByteSource* source, GxMovieDecoderError* error) override;
  const GxMovieInfo& GetInfo() const override { return m_Info; }
  bool Seek(double seconds) override;
  void SetAudioSpeed(double ratio) override;
  GxMovieDecodeResult Decode(GxMovieVideoFrame& video, GxMovieAudioChunk& audio, GxMovieDecoderError* error) override;
  void Interrupt() override { m_Interrupt.store(true); }

 private:
  static int ReadPacket(void* opaque, uint8_t* buf, int size);
  static int64_t SeekIo(void* opaque, int64_t offset, int whence);
  static int InterruptCallback(void* opaque);

  bool OpenCodec(int stream, AVCodecContext** out, GxMovieDecoderError* error);
  // From the decoder's sound format, or from a decoded frame's when it
  // differs from what the resampler was made for.
  bool InitResampler(const AVFrame* frame = nullptr);
  void CloseAll();
  double ToSeconds(int64_t ts, AVRational tb) const;
  // What the demuxer and decoders give next (Decode without the results
  // kept back by a seek).
  GxMovieDecodeResult DecodeRaw(GxMovieVideoFrame& video, GxMovieAudioChunk& audio, GxMovieDecoderError* error);
  bool SeekTo(double seconds, bool fromStart);
  bool ReceiveVideo(GxMovieVideoFrame& video, GxMovieDecoderError* error, bool* failed);
  bool ReceiveAudio(GxMovieAudioChunk& audio, GxMovieDecoderError* error, bool* failed);
  bool ConvertPicture(GxMovieVideoFrame& video);

  GxMovieByteSource* m_pSource = nullptr;
  int64_t m_IoPos = 0;
  std::atomic<bool> m_Interrupt{false};
  AVIOContext* m_pIo = nullptr;
  AVFormatContext* m_pFormat = nullptr;
  AVCodecContext* m_pVideo = nullptr;
  AVCodecContext* m_pAudio = nullptr;
  int m_VideoStream = -1, m_AudioStream = -1;
  SwsContext* m_pSws = nullptr;
  SwrContext* m_pSwr = nullptr;
  int m_SwrFormat = -1, m_SwrChannels = 0, m_SwrRate = 0;  // what m_pSwr reads
  AVFrame* m_pFrame = nullptr;
  AVPacket* m_pPacket = nullptr;
  double m_Origin = 0;  // container start time in seconds
  double m_Speed = 1.0;
  double m_FrameDuration = 0;
  double m_NextVideoPts = 0;
  double m_NextAudioPts = 0;
  bool m_AudioPtsKnown = false;
  bool m_InputEnded = false;   // the demuxer is at its end: decoders drained
  GxMovieDecoderError m_InputError;  // why the demuxer stopped early, if it did
  bool m_LastKey = false;              // the last picture received was a key frame
  bool m_LastStamped = false;          // ... and carried its own time stamp
  // results a seek decoded while it checked where it landed
  struct Pending {
    GxMovieDecodeResult result;
    GxMovieVideoFrame video;
    GxMovieAudioChunk audio;
  };
  std::deque<Pending> m_Pending;
  bool m_VideoDone = false, m_AudioDone = false;
  GxMovieInfo m_Info;
};

int FFmpegMovieDecoder::ReadPacket(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<FFmpegMovieDecoder*>(opaque);
  if (self->m_Interrupt.load()) return AVERROR_EXIT;
  const int64_t got = self->m_pSource->Read(buf, size);
  if (got < 0) return AVERROR(EIO);
  if (got == 0) return AVERROR_EOF;
  self->m_IoPos += got;
  return static_cast<int>(got);
}

int64_t FFmpegMovieDecoder::SeekIo(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<FFmpegMovieDecoder*>(opaque);
  const int64_t size = self->m_pSource->Size();
  if (whence & AVSEEK_SIZE) return size;
  int64_t target;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = self->m_IoPos + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return -1;
  }
  if (!self->m_pSource->Seek(target)) return -1;
  self->m_IoPos = target;
  return target;
}

int FFmpegMovieDecoder::InterruptCallback(void* opaque) {
  return static_cast<FFmpegMovieDecoder*>(opaque)->m_Interrupt.load() ? 1 : 0;
}

void FFmpegMovieDecoder::CloseAll() {
  sws_freeContext(m_pSws);
  m_pSws = nullptr;
  swr_free(&m_pSwr);
  avcodec_free_context(&m_pVideo);
  avcodec_free_context(&m_pAudio);
  av_frame_free(&m_pFrame);
  av_packet_free(&m_pPacket);
  if (m_pFormat) avformat_close_input(&m_pFormat);
  if (m_pIo) {
    av_freep(&m_pIo->buffer);
    avio_context_free(&m_pIo);
  }
  m_VideoStream = m_AudioStream = -1;
}

double FFmpegMovieDecoder::ToSeconds(int64_t ts, AVRational tb) const { return ts * av_q2d(tb) - m_Origin; }

bool FFmpegMovieDecoder::OpenCodec(int stream, AVCodecContext** out, GxMovieDecoderError* error) {
  AVStream* st = m_pFormat->streams[stream];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    SetError(error, AVERROR_DECODER_NOT_FOUND,
             std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id));
    return false;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) {
    SetError(error, AVERROR(ENOMEM), "codec context");
    return false;
  }
  int r = avcodec_parameters_to_context(ctx, st->codecpar);
  if (r >= 0) {
    ctx->pkt_timebase = st->time_base;
    ctx->max_pixels = kMaxPixels;
    ctx->thread_count = 0;  // as many as the machine has
    r = avcodec_open2(ctx, codec, nullptr);
  }
  if (r < 0) {
    SetError(error, r, std::string("cannot open the ") + codec->name + " decoder");
    avcodec_free_context(&ctx);
    return false;
  }
  *out = ctx;
  return true;
}

bool FFmpegMovieDecoder::InitResampler(const AVFrame* frame) {
  swr_free(&m_pSwr);
  if (!m_pAudio) return false;
  const AVChannelLayout& layout = frame ? frame->ch_layout : m_pAudio->ch_layout;
  const int format = frame ? frame->format : m_pAudio->sample_fmt;
  const int rate = frame ? frame->sample_rate : m_pAudio->sample_rate;
  if (rate < kMinAudioRate || rate > kMaxAudioRate || format < 0 || (frame && layout.nb_channels <= 0)) return false;
  AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout inLayout;
  if (layout.nb_channels > 0 && layout.order != AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_copy(&inLayout, &layout);
  } else {
    av_channel_layout_default(&inLayout, layout.nb_channels > 0 ? layout.nb_channels : 2);
  }
  // a faster playback plays the same samples in less time: resample to a
  // lower rate and play that at the output rate
  const int outRate = std::max(1, static_cast<int>(std::lround(kGxMovieAudioRate / m_Speed)));
  const int r = swr_alloc_set_opts2(&m_pSwr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                                    static_cast<AVSampleFormat>(format), rate, 0, nullptr);
  m_SwrChannels = inLayout.nb_channels;
  av_channel_layout_uninit(&inLayout);
  if (r < 0 || swr_init(m_pSwr) < 0) {
    swr_free(&m_pSwr);
    return false;
  }
  m_SwrFormat = format;
  m_SwrRate = rate;
  return true;
}

bool FFmpegMovieDecoder::Open(GxMovieByteSource* source, GxMovieDecoderError* error) {
  CloseAll();
  m_Info = GxMovieInfo();
  m_pSource = source;
  m_IoPos = 0;
  m_InputEnded = m_VideoDone = m_AudioDone = false;
  m_InputError = GxMovieDecoderError();
  if (!source->Seek(0)) {
    SetError(error, AVERROR(EIO), "cannot rewind the file");
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  m_pIo = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadPacket, nullptr, &SeekIo) : nullptr;
  m_pFormat = avformat_alloc_context();
  m_pFrame = av_frame_alloc();
  m_pPacket = av_packet_alloc();
  if (!m_pIo || !m_pFormat || !m_pFrame || !m_pPacket) {
    if (!m_pIo) av_free(buffer);
    SetError(error, AVERROR(ENOMEM), "out of memory");
    return false;
  }
  m_pFormat->pb = m_pIo;
  m_pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
  m_pFormat->interrupt_callback.callback = &InterruptCallback;
  m_pFormat->interrupt_callback.opaque = this;
  int r = avformat_open_input(&m_pFormat, nullptr, nullptr, nullptr);
  if (r < 0) {
    // avformat_open_input freed the context
    SetError(error, r, "not a movie this decoder knows");
    return false;
  }
  r = avformat_find_stream_info(m_pFormat, nullptr);
  if (r < 0) {
    SetError(error, r, "cannot read the stream information");
    return false;
  }
  m_Info.container = m_pFormat->iformat ? m_pFormat->iformat->name : "";
  m_Origin = m_pFormat->start_time != AV_NOPTS_VALUE ? m_pFormat->start_time / double(AV_TIME_BASE) : 0.0;
  if (m_pFormat->duration != AV_NOPTS_VALUE && m_pFormat->duration > 0)
    m_Info.duration = m_pFormat->duration / double(AV_TIME_BASE);

  const int video = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  GxMovieDecoderError codecError;
  if (video >= 0 && OpenCodec(video, &m_pVideo, &codecError)) {
    m_VideoStream = video;
    AVStream* st = m_pFormat->streams[video];
    const AVRational rate = av_guess_frame_rate(m_pFormat, st, nullptr);
    m_Info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    m_FrameDuration = m_Info.frameRate > 0 ? 1.0 / m_Info.frameRate : 1.0 / 30.0;
    m_Info.width = m_pVideo->width;
    m_Info.height = m_pVideo->height;
    m_Info.videoCodec = m_pVideo->codec->name;
    if (m_Info.width <= 0 || m_Info.height <= 0 || int64_t(m_Info.width) * m_Info.height > kMaxPixels) {
      SetError(error, AVERROR_INVALIDDATA, "picture size out of range");
      return false;
    }
  }
  if (audio >= 0 && OpenCodec(audio, &m_pAudio, m_VideoStream < 0 ? &codecError : nullptr)) {
    if (InitResampler()) {
      m_AudioStream = audio;
      m_Info.audioCodec = m_pAudio->codec->name;
    } else {
      avcodec_free_context(&m_pAudio);
    }
  }
  if (m_VideoStream < 0 && m_AudioStream < 0) {
    if (codecError.code) *error = codecError;
    else SetError(error, AVERROR_STREAM_NOT_FOUND, "no picture or sound stream");
    return false;
  }
  // a video stream whose decoder is missing makes the movie unplayable, as
  // a graph that cannot render one of its pins
  if (video >= 0 && m_VideoStream < 0) {
    *error = codecError;
    return false;
  }
  m_Info.hasVideo = m_VideoStream >= 0;
  m_Info.hasAudio = m_AudioStream >= 0;
  // time 0 of the movie is its first picture (muxers put the sound a little
  // earlier, or the pictures after a preroll); sound before it is dropped
  if (m_VideoStream >= 0) {
    const AVStream* st = m_pFormat->streams[m_VideoStream];
    if (st->start_time != AV_NOPTS_VALUE) m_Origin = st->start_time * av_q2d(st->time_base);
  }
  for (unsigned i = 0; i < m_pFormat->nb_streams; ++i) {
    if (int(i) != m_VideoStream && int(i) != m_AudioStream) m_pFormat->streams[i]->discard = AVDISCARD_ALL;
  }
  m_NextVideoPts = m_NextAudioPts = 0;
  m_AudioPtsKnown = false;
  m_VideoDone = !m_pVideo;
  m_AudioDone = !m_pAudio;
  return true;
}

bool FFmpegMovieDecoder::SeekTo(double seconds, bool fromStart) {
  int r;
  if (fromStart) {
    // by time to the container's start; by byte only where that fails (a
    // byte seek leaves some demuxers, AVI among them, lost)
    const int64_t start = m_pFormat->start_time != AV_NOPTS_VALUE ? m_pFormat->start_time : 0;
    r = avformat_seek_file(m_pFormat, -1, INT64_MIN, start, start, 0);
    if (r < 0) r = avformat_seek_file(m_pFormat, -1, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BYTE);
  } else {
    const int64_t ts = static_cast<int64_t>((seconds + m_Origin) * AV_TIME_BASE);
    r = avformat_seek_file(m_pFormat, -1, INT64_MIN, ts, ts, 0);
  }
  if (r < 0) return false;
  if (m_pVideo) avcodec_flush_buffers(m_pVideo);
  if (m_pAudio) {
    avcodec_flush_buffers(m_pAudio);
    InitResampler();
  }
  m_Pending.clear();
  m_InputEnded = false;
  m_InputError = GxMovieDecoderError();
  m_VideoDone = !m_pVideo;
  m_AudioDone = !m_pAudio;
  m_NextVideoPts = fromStart ? 0.0 : seconds;
  m_AudioPtsKnown = false;
  return true;
}

bool FFmpegMovieDecoder::Seek(double seconds) {
  if (!m_pFormat) return false;
  if (!(seconds > 0)) seconds = 0;
  // Containers without an index (MPEG program streams) land anywhere, not
  // on a key frame: decode up to the first picture and accept the landing
  // only when that picture is a key frame at or before the target, else
  // start earlier. The first byte always works.
  static const double kMargins[] = {0.0, 1.0, 4.0, 15.0};
  if (seconds > 0) {
    for (double margin : kMargins) {
      if (m_Interrupt.load()) return false;
      if (seconds - margin <= 0 || !SeekTo(seconds - margin, false)) break;
      if (!m_pVideo) return true;
      for (;;) {
        Pending p;
        p.result = DecodeRaw(p.video, p.audio, nullptr);
        if (p.result == GxMovieDecodeResult::Audio) {
          m_Pending.push_back(std::move(p));
          continue;
        }
        // a key frame at or before the target; in MPEG streams (no index,
        // stamps not on every picture) only one with its own time stamp, as
        // guessed stamps right after a jump are not to be trusted
        // (pictures without stamps, as in AVI with B-frames, are guessed
        // from the next packet: up to a picture late)
        const bool trusted = m_LastStamped || !(m_pFormat->iformat->flags & AVFMT_TS_DISCONT);
        const double slack = m_LastStamped ? 0.001 : m_FrameDuration + 0.001;
        const bool good = p.result == GxMovieDecodeResult::Video && m_LastKey && trusted &&
                          p.video.pts <= seconds + slack;
        if (good) {
          m_Pending.push_back(std::move(p));
          return true;
        }
        break;
      }
    }
  }
  return SeekTo(0, true);
}

void FFmpegMovieDecoder::SetAudioSpeed(double ratio) {
  if (!(ratio > 0) || ratio == m_Speed) return;
  m_Speed = ratio;
  if (m_pAudio) InitResampler();
  m_AudioPtsKnown = false;
}

bool FFmpegMovieDecoder::ConvertPicture(GxMovieVideoFrame& video) {
  const AVFrame* f = m_pFrame;
  if (f->width <= 0 || f->height <= 0 || int64_t(f->width) * f->height > kMaxPixels) return false;
  m_pSws = sws_getCachedContext(m_pSws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                f->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m_pSws) return false;
  video.width = f->width;
  video.height = f->height;
  video.stride = (f->width * 3 + 3) & ~3;
  // swscale may write a little past the last row's pixels
  video.bgr.resize(size_t(video.stride) * f->height + 64);
  uint8_t* dst[4] = {video.bgr.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {video.stride, 0, 0, 0};
  return sws_scale(m_pSws, f->data, f->linesize, 0, f->height, dst, dstStride) == f->height;
}

bool FFmpegMovieDecoder::ReceiveVideo(GxMovieVideoFrame& video, GxMovieDecoderError* error, bool* failed) {
  while (m_pVideo && !m_VideoDone) {
    const int r = avcodec_receive_frame(m_pVideo, m_pFrame);
    if (r == AVERROR(EAGAIN)) return false;
    if (r == AVERROR_EOF) {
      m_VideoDone = true;
      return false;
    }
    if (r < 0) {
      SetError(error, r, "picture decoding failed");
      *failed = true;
      return false;
    }
    const AVStream* st = m_pFormat->streams[m_VideoStream];
    const int64_t ts = m_pFrame->best_effort_timestamp;
    video.pts = ts != AV_NOPTS_VALUE ? ToSeconds(ts, st->time_base) : m_NextVideoPts;
    video.duration = m_pFrame->pkt_duration > 0 ? m_pFrame->pkt_duration * av_q2d(st->time_base) : m_FrameDuration;
    m_NextVideoPts = video.pts + video.duration;
    m_LastKey = m_pFrame->key_frame || m_pFrame->pict_type == AV_PICTURE_TYPE_I;
    m_LastStamped = m_pFrame->pts != AV_NOPTS_VALUE;
    const bool ok = ConvertPicture(video);
    av_frame_unref(m_pFrame);
    if (ok) return true;
    // a picture that cannot be converted (size changed beyond the limit) is skipped
  }
  return false;
}

bool FFmpegMovieDecoder::ReceiveAudio(GxMovieAudioChunk& audio, GxMovieDecoderError* error, bool* failed) {
  while (m_pAudio && !m_AudioDone) {
    const int r = avcodec_receive_frame(m_pAudio, m_pFrame);
    if (r == AVERROR(EAGAIN)) return false;
    if (r == AVERROR_EOF) {
      m_AudioDone = true;
      return false;
    }
    if (r < 0) {
      SetError(error, r, "sound decoding failed");
      *failed = true;
      return false;
    }
    // a damaged stream may change its sound format mid-way: the resampler
    // would read planes the frame does not have
    if ((!m_pSwr || m_pFrame->format != m_SwrFormat || m_pFrame->ch_layout.nb_channels != m_SwrChannels ||
         m_pFrame->sample_rate != m_SwrRate) &&
        !InitResampler(m_pFrame)) {
      av_frame_unref(m_pFrame);
      continue;
    }
    const AVStream* st = m_pFormat->streams[m_AudioStream];
    const int64_t ts = m_pFrame->best_effort_timestamp;
    // the resampler holds back a few samples: the first one coming out now
    // belongs to a little before this frame
    const double delay = swr_get_delay(m_pSwr, 1000000) / 1e6;
    if (ts != AV_NOPTS_VALUE) {
      audio.pts = ToSeconds(ts, st->time_base) - delay;
    } else {
      audio.pts = m_AudioPtsKnown ? m_NextAudioPts : 0.0;
    }
    const int room = swr_get_out_samples(m_pSwr, m_pFrame->nb_samples);
    if (room <= 0) {
      av_frame_unref(m_pFrame);
      continue;
    }
    audio.samples.resize(size_t(room) * kGxMovieAudioChannels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(audio.samples.data())};
    const int got = swr_convert(m_pSwr, out, room, const_cast<const uint8_t**>(m_pFrame->extended_data),
                                m_pFrame->nb_samples);
    av_frame_unref(m_pFrame);
    if (got <= 0) continue;
    audio.frames = static_cast<uint32_t>(got);
    m_NextAudioPts = audio.pts + got * m_Speed / kGxMovieAudioRate;
    m_AudioPtsKnown = true;
    return true;
  }
  return false;
}

GxMovieDecodeResult FFmpegMovieDecoder::Decode(GxMovieVideoFrame& video, GxMovieAudioChunk& audio,
                                               GxMovieDecoderError* error) {
  if (!m_Pending.empty()) {
    Pending& p = m_Pending.front();
    const GxMovieDecodeResult result = p.result;
    if (result == GxMovieDecodeResult::Video) std::swap(video, p.video);
    if (result == GxMovieDecodeResult::Audio) std::swap(audio, p.audio);
    m_Pending.pop_front();
    return result;
  }
  return DecodeRaw(video, audio, error);
}

GxMovieDecodeResult FFmpegMovieDecoder::DecodeRaw(GxMovieVideoFrame& video, GxMovieAudioChunk& audio,
                                                  GxMovieDecoderError* error) {
  if (!m_pFormat) {
    SetError(error, AVERROR(EINVAL), "not open");
    return GxMovieDecodeResult::Error;
  }
  for (;;) {
    if (m_Interrupt.load()) {
      SetError(error, AVERROR_EXIT, "interrupted");
      return GxMovieDecodeResult::Error;
    }
    bool failed = false;
    if (ReceiveVideo(video, error, &failed)) return GxMovieDecodeResult::Video;
    if (failed) return GxMovieDecodeResult::Error;
    if (ReceiveAudio(audio, error, &failed)) return GxMovieDecodeResult::Audio;
    if (failed) return GxMovieDecodeResult::Error;
    if (m_InputEnded) {
      if (!m_VideoDone || !m_AudioDone) continue;
      if (m_InputError.code == 0) return GxMovieDecodeResult::End;
      if (error) *error = m_InputError;
      return GxMovieDecodeResult::Error;
    }
    const int r = av_read_frame(m_pFormat, m_pPacket);
    if (r < 0) {
      if (r != AVERROR_EOF && (m_Interrupt.load() || r == AVERROR_EXIT)) {
        SetError(error, r, "interrupted");
        return GxMovieDecodeResult::Error;
      }
      // the end of the file, or data that cannot be demuxed any further:
      // what was decoded so far still comes out, then End (or Error)
      if (r != AVERROR_EOF) SetError(&m_InputError, r, "the file stops in damaged data");
      m_InputEnded = true;
      if (m_pVideo) avcodec_send_packet(m_pVideo, nullptr);
      if (m_pAudio) avcodec_send_packet(m_pAudio, nullptr);
      continue;
    }
    AVCodecContext* ctx = m_pPacket->stream_index == m_VideoStream   ? m_pVideo
                          : m_pPacket->stream_index == m_AudioStream ? m_pAudio
                                                                     : nullptr;
    // a damaged packet is dropped; the decoder resynchronises on the next one
    if (ctx) avcodec_send_packet(ctx, m_pPacket);
    av_packet_unref(m_pPacket);
  }
}

}  // namespace

std::unique_ptr<GxMovieDecoder> GxCreateMovieDecoder() { return std::make_unique<FFmpegMovieDecoder>(); }

const char* GxMovieDecoderVersion() { return av_version_info(); }
