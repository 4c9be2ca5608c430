/*
 * Makes small test movies with FFmpeg's encoders and reads their pictures back. MakeMovie opens a
 * muxer and one encoder for each codec named in the recipe. It then interleaves drawn pictures,
 * converted from RGB24, with a stereo sine tone, converted from S16, always feeding the stream
 * whose next timestamp is earlier and draining packets to the muxer after each send. Encoder owns
 * every FFmpeg object and frees them on any return, so each failure just returns through Fail.
 * DrawFrame and ReadFrameNumber share one layout: bars on top, eight binary blocks below, read at
 * the block centres.
 */
#include "movie_maker.h"

#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace movie_test {

const uint32_t kBarColors[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

// The column picks the block as x × 8 / width, so a width of 160 gives 20-pixel bars. Block i
// shows bit 7 − i, most significant first: n = 21 (00010101) whitens blocks 3, 5 and 7. Only the
// low eight bits of n are drawn.
void DrawFrame(int n, int width, int height, std::vector<uint8_t>& rgb) {
  rgb.assign(size_t(width) * height * 3, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c;
      if (y < height / 2) {
        c = kBarColors[x * 8 / width];
      } else {
        const int bit = 7 - x * 8 / width;
        c = (n >> bit) & 1 ? 0xFFFFFF : 0x000000;
      }
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
    }
  }
}

namespace {

// A plain average of R, G and B from 0 to 255, ignoring alpha.
int Luma(uint32_t argb) { return (int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF)) / 3; }

// Every field starts null and is set step by step, so the destructor can run after a failure at
// any step. The output file is closed only when one was opened.
struct Encoder {
  AVFormatContext* oc = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  ~Encoder() {
    sws_freeContext(sws);
    swr_free(&swr);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }
};

// Writes text, plus FFmpeg's message for a nonzero code, into error when one is given. It always
// returns false so callers can return it directly.
bool Fail(std::string* error, const std::string& text, int code = 0) {
  if (error) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (code) av_strerror(code, buf, sizeof buf);
    *error = code ? text + ": " + buf : text;
  }
  return false;
}

// Pulls every packet the encoder has ready. EAGAIN (more input needed) and EOF (fully flushed)
// both end with success. Timestamps are rescaled from the codec's time base to the stream's, which
// the muxer may change when it writes the header.
bool Drain(Encoder& e, AVCodecContext* ctx, AVStream* st, std::string* error) {
  for (;;) {
    const int r = avcodec_receive_packet(ctx, e.pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail(error, "receive packet", r);
    av_packet_rescale_ts(e.pkt, ctx->time_base, st->time_base);
    e.pkt->stream_index = st->index;
    const int w = av_interleaved_write_frame(e.oc, e.pkt);
    if (w < 0) return Fail(error, "write packet", w);
  }
}

}  // namespace

bool MakeMovie(const std::string& path, const MovieRecipe& recipe, std::string* error) {
  Encoder e;
  int r = avformat_alloc_output_context2(&e.oc, nullptr, recipe.format.c_str(), path.c_str());
  if (r < 0 || !e.oc) return Fail(error, "output context", r);
  e.frame = av_frame_alloc();
  e.pkt = av_packet_alloc();

  if (!recipe.videoCodec.empty()) {
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.videoCodec.c_str());
    if (!codec) return Fail(error, "no encoder " + recipe.videoCodec);
    e.vst = avformat_new_stream(e.oc, nullptr);
    e.video = avcodec_alloc_context3(codec);
    AVCodecContext* c = e.video;
    c->width = recipe.width;
    c->height = recipe.height;
    c->time_base = AVRational{1, recipe.fps};
    c->framerate = AVRational{recipe.fps, 1};
    // Uses the first pixel format the encoder lists, or YUV420P when it lists none.
    c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    // A key picture at least every ten frames.
    c->gop_size = 10;
    c->bit_rate = recipe.videoBitRate;
    // MPEG streams carry a stamp per picture: B-frames make the decoder
    // reorder; AVI stores none, so its pictures stay in order
    if (recipe.videoCodec == "mpeg1video" || recipe.videoCodec == "mpeg2video") c->max_b_frames = 2;
    if (recipe.videoCodec == "mpeg4") c->max_b_frames = 0;
    if (recipe.videoCodec == "libx264") av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    if (recipe.videoCodec == "libvpx" || recipe.videoCodec == "libvpx-vp9") {
      av_opt_set(c->priv_data, "deadline", "realtime", 0);
      av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
    }
    if (recipe.videoCodec == "libaom-av1") av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
    // Containers that want codec headers out of band get them in global extradata.
    if (e.oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(c, codec, nullptr);
    if (r < 0) return Fail(error, "open " + recipe.videoCodec, r);
    avcodec_parameters_from_context(e.vst->codecpar, c);
    e.vst->time_base = c->time_base;
    // Converts only the pixel format, RGB24 to the encoder's format, at the same size with no
    // scaling.
    e.sws = sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGB24, recipe.width, recipe.height, c->pix_fmt,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
  }
  if (!recipe.audioCodec.empty()) {
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.audioCodec.c_str());
    if (!codec) return Fail(error, "no encoder " + recipe.audioCodec);
    e.ast = avformat_new_stream(e.oc, nullptr);
    e.audio = avcodec_alloc_context3(codec);
    AVCodecContext* c = e.audio;
    // Uses the first sample format the encoder lists, or S16 when it lists none.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = recipe.sampleRate;
    AVChannelLayout stereoLayout = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereoLayout);
    c->bit_rate = 128000;
    c->time_base = AVRational{1, recipe.sampleRate};
    if (e.oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(c, codec, nullptr);
    if (r < 0) return Fail(error, "open " + recipe.audioCodec, r);
    avcodec_parameters_from_context(e.ast->codecpar, c);
    e.ast->time_base = c->time_base;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Converts interleaved stereo S16 at the recipe rate into the encoder's format and layout at
    // the same rate.
    swr_alloc_set_opts2(&e.swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo, AV_SAMPLE_FMT_S16,
                        recipe.sampleRate, 0, nullptr);
    if (!e.swr || swr_init(e.swr) < 0) return Fail(error, "resampler");
  }
  // Formats flagged AVFMT_NOFILE need no file opened here.
  if (!(e.oc->oformat->flags & AVFMT_NOFILE)) {
    r = avio_open(&e.oc->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return Fail(error, "open " + path, r);
  }
  r = avformat_write_header(e.oc, nullptr);
  if (r < 0) return Fail(error, "header", r);

  // With 30 frames at 30 fps this is 1 s, or 44,100 samples. Audio goes out in whole encoder
  // frames, so with 1024-sample frames it ends after 44 frames, at 45,056 samples.
  const double seconds = double(recipe.frames) / recipe.fps;
  const int64_t totalSamples = int64_t(seconds * recipe.sampleRate);
  int64_t samplesDone = 0;
  int nextFrame = 0;
  std::vector<uint8_t> rgb;
  std::vector<int16_t> pcm;
  bool videoLeft = e.video != nullptr, audioLeft = e.audio != nullptr;
  while (videoLeft || audioLeft) {
    // 1e9 takes a finished stream out of the comparison. On equal times the picture goes first.
    const double vt = videoLeft ? double(nextFrame) / recipe.fps : 1e9;
    const double at = audioLeft ? double(samplesDone) / recipe.sampleRate : 1e9;
    if (videoLeft && vt <= at) {
      AVCodecContext* c = e.video;
      // A fresh buffer is used for each picture so a frame the encoder still references is not
      // overwritten.
      av_frame_unref(e.frame);
      e.frame->format = c->pix_fmt;
      e.frame->width = c->width;
      e.frame->height = c->height;
      av_frame_get_buffer(e.frame, 0);
      DrawFrame(nextFrame, recipe.width, recipe.height, rgb);
      const uint8_t* src[1] = {rgb.data()};
      const int srcStride[1] = {recipe.width * 3};
      sws_scale(e.sws, src, srcStride, 0, recipe.height, e.frame->data, e.frame->linesize);
      // Counts in pictures, since the codec's time base is 1/fps.
      e.frame->pts = nextFrame;
      r = avcodec_send_frame(c, e.frame);
      if (r < 0) return Fail(error, "send picture", r);
      if (!Drain(e, c, e.vst, error)) return false;
      // After the last picture, a null frame flushes the pictures the encoder held back for
      // reordering.
      if (++nextFrame >= recipe.frames) {
        avcodec_send_frame(c, nullptr);
        if (!Drain(e, c, e.vst, error)) return false;
        videoLeft = false;
      }
    } else {
      AVCodecContext* c = e.audio;
      // A frame_size of 0 means the encoder takes any count; 1024 samples are sent then.
      const int n = c->frame_size > 0 ? c->frame_size : 1024;
      pcm.resize(size_t(n) * 2);
      for (int i = 0; i < n; ++i) {
        const double t = double(samplesDone + i) / recipe.sampleRate;
        // Amplitude 12,000 of 32,767, with the same sample on both channels.
        const int16_t s = int16_t(12000 * std::sin(2 * M_PI * recipe.toneHz * t));
        pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = s;
      }
      av_frame_unref(e.frame);
      e.frame->format = c->sample_fmt;
      e.frame->sample_rate = c->sample_rate;
      av_channel_layout_copy(&e.frame->ch_layout, &c->ch_layout);
      e.frame->nb_samples = n;
      av_frame_get_buffer(e.frame, 0);
      const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pcm.data())};
      swr_convert(e.swr, e.frame->data, n, in, n);
      // Counts in samples, since the time base is 1/sampleRate.
      e.frame->pts = samplesDone;
      r = avcodec_send_frame(c, e.frame);
      if (r < 0) return Fail(error, "send sound", r);
      if (!Drain(e, c, e.ast, error)) return false;
      samplesDone += n;
      if (samplesDone >= totalSamples) {
        avcodec_send_frame(c, nullptr);
        if (!Drain(e, c, e.ast, error)) return false;
        audioLeft = false;
      }
    }
  }
  r = av_write_trailer(e.oc);
  if (r < 0) return Fail(error, "trailer", r);
  return true;
}

int ReadFrameNumber(const uint32_t* px, uint32_t pitch, int width, int height) {
  // Samples the middle of the lower half at each block centre, x = (2i + 1) × width / 16: at width
  // 160 that is 10, 30, … 150. Luma of 160 or more reads as 1 and 96 or less as 0. Anything
  // between makes the whole number -1. pitch is counted in pixels.
  const int y = height * 3 / 4;
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    const int x = (2 * i + 1) * width / 16;
    const int l = Luma(px[size_t(y) * pitch + x]);
    if (l > 96 && l < 160) return -1;  // neither black nor white
    n = n * 2 + (l >= 160 ? 1 : 0);
  }
  return n;
}

uint32_t BarColorAt(const uint32_t* px, uint32_t pitch, int width, int height, int bar) {
  // Samples the middle of the top half. Bar 2 at width 160 is read at x = 50. Alpha is masked off.
  const int y = height / 4;
  const int x = (2 * bar + 1) * width / 16;
  return px[size_t(y) * pitch + x] & 0xFFFFFF;
}

bool ColorNear(uint32_t a, uint32_t b, int tolerance) {
  // Compares the blue, green and red bytes in turn, ignoring alpha. Each must differ by at most
  // tolerance.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

}  // namespace movie_test
