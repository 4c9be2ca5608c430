/*
 * Keeps four process-wide movie channels, each owning at most one GxMoviePlayerFile, and passes
 * each channel function on to that player after checking the channel number. An empty or
 * out-of-range channel makes queries return false, 0 or 0.0 and makes commands do nothing. The
 * synchronous flag and the attenuation source live in the table rather than in the players, so
 * they survive closing and are handed to players opened later. GxMovieLayerContent pairs one
 * texture with one channel: Open creates the texture, opens the channel into it and may reopen it
 * with a larger texture.
 */
#include "movie/movie.h"

#include <algorithm>
#include <memory>

#include "base/log.h"

namespace {

// The channel table; initialized only decides whether MovieInitialize logs the decoder version,
// while synchronous and attenuation outlast every player.
struct MovieChannels {
  std::unique_ptr<GxMoviePlayerFile> players[kMovieChannels];
  bool initialized = false;
  bool synchronous = false;
  std::function<int()> attenuation;
};

MovieChannels& Channels() {
  static MovieChannels channels;
  return channels;
}

bool Valid(int channel) { return channel >= 0 && channel < kMovieChannels; }

// Null for both a bad channel number and an empty channel, so the forwarding functions below treat
// the two cases alike.
GxMoviePlayerFile* Player(int channel) { return Valid(channel) ? Channels().players[channel].get() : nullptr; }

}  // namespace

bool MovieInitialize() {
  MovieChannels& c = Channels();
  // the decoder needs no per-thread set-up; the table starts empty
  for (auto& p : c.players) p.reset();
  if (!c.initialized) LogDevice(u"動画の再生にFFmpeg %sを使用します\n", GxMovieDecoderVersion());
  c.initialized = true;
  return true;
}

void MovieFinalize() {
  MovieChannels& c = Channels();
  for (int i = 0; i < kMovieChannels; ++i) MovieClose(i);
  c.initialized = false;
}

bool MovieOpen(int channel, const GxString& path, GxTextureMovie* texture) {
  if (!Valid(channel)) return false;
  // The old player is closed first, so two players never run on one channel at once.
  MovieClose(channel);
  auto player = std::make_unique<GxMoviePlayerFile>();
  player->SetSynchronous(Channels().synchronous);
  const bool ok = player->Open(path, texture, false);
  // Stored even when Open failed: such a player has no decoder, so MoviePlay and MovieIsPlaying on
  // the channel give false.
  Channels().players[channel] = std::move(player);
  return ok;
}

void MovieClose(int channel) {
  if (!Valid(channel)) return;
  std::unique_ptr<GxMoviePlayerFile>& p = Channels().players[channel];
  if (!p) return;
  p->Close();
  p.reset();
}

bool MoviePlay(int channel, int loops, int volume) {
  GxMoviePlayerFile* p = Player(channel);
  return p && p->Play(loops, volume);
}

bool MovieStop(int channel) {
  GxMoviePlayerFile* p = Player(channel);
  return p && p->Stop();
}

void MovieStopAll() {
  for (auto& p : Channels().players)
    if (p) p->Stop();
}

void MovieSetLoopStart(int channel, double seconds) {
  if (GxMoviePlayerFile* p = Player(channel)) p->SetLoopStart(seconds);
}

bool MovieSeek(int channel, double seconds) {
  GxMoviePlayerFile* p = Player(channel);
  if (!p) return false;
  // True whenever the channel has a player, even one whose Open failed; that player ignores the
  // seek.
  p->SetCurrentPosition(seconds);
  return true;
}

double MovieGetPosition(int channel) {
  GxMoviePlayerFile* p = Player(channel);
  return p ? p->GetCurrentPosition() : 0.0;
}

int MovieGetLoopsLeft(int channel) {
  GxMoviePlayerFile* p = Player(channel);
  return p ? p->GetLoopsLeft() : 0;
}

void MovieUpdateAll(int64_t elapsedUs) {
  for (auto& p : Channels().players)
    if (p) p->Update(elapsedUs);
}

void MovieApplyVolume() {
  const int volume = MovieGetAttenuation();
  // Only playing players change; a stopped one gets its volume again from its next MoviePlay.
  for (auto& p : Channels().players)
    if (p && p->IsPlaying()) p->SetVolume(volume);
}

GxMoviePlayerFile* MovieGetPlayer(int channel) { return Player(channel); }

bool MovieIsPlaying(int channel) {
  GxMoviePlayerFile* p = Player(channel);
  return p && p->IsPlaying();
}

void MovieSetSynchronous(bool on) {
  Channels().synchronous = on;
  for (auto& p : Channels().players)
    if (p) p->SetSynchronous(on);
}

bool MovieIsSynchronous() { return Channels().synchronous; }

void MovieSetAttenuationSource(std::function<int()> source) { Channels().attenuation = std::move(source); }

int MovieGetAttenuation() {
  const auto& source = Channels().attenuation;
  return source ? source() : 0;
}

// ---- GxMovieLayerContent ------------------------------------------------------------

bool GxMovieLayerContent::Open(int channel, const GxString& file, int width, int height, int loopCount,
                               double startSeconds, int volume, bool playNow, double loopStart) {
  Clear();
  if (!Valid(channel)) return false;
  m_Channel = channel;
  // A size of 0 or less first gets a 1-texel side. For example, width 0 with a 640 x 360 video
  // makes m_Width 640 below, the video then exceeds the texture, and the channel is reopened on a
  // 640 x 360 texture.
  m_Width = std::max(width, 1);
  m_Height = std::max(height, 1);
  auto makeTexture = [&](int w, int h) {
    m_pTexture = std::make_unique<GxTextureMovie>();
    // A texture that cannot be created leaves m_pTexture null, and the channel is then opened with
    // no texture.
    if (!m_pTexture->Create(GxFormat(u"movie%d:%s", channel, file), uint32_t(w), uint32_t(h), 0, 0, false))
      m_pTexture.reset();
  };
  makeTexture(m_Width, m_Height);
  if (!MovieOpen(channel, file, m_pTexture.get())) return false;
  GxMoviePlayerFile* p = GetPlayer();
  // no size asked for (0 or less): the video's own
  if (p && width <= 0 && p->GetVideoWidth() > 0) m_Width = p->GetVideoWidth();
  if (p && height <= 0 && p->GetVideoHeight() > 0) m_Height = p->GetVideoHeight();
  // The renderer takes its texture when the player opens, so a larger texture means reopening the
  // channel. Asked for 320 x 180 with a 640 x 360 video, the texture becomes 640 x 360 while
  // m_Width stays 320.
  if (p && m_pTexture &&
      (p->GetVideoWidth() > static_cast<int>(m_pTexture->GetWidth()) ||
       p->GetVideoHeight() > static_cast<int>(m_pTexture->GetHeight()))) {
    // the decoder cuts a picture at the texture's edges: a video larger
    // than the size asked for gets a texture that holds it whole (and is
    // still drawn at the size asked for)
    const int w = std::max(m_Width, p->GetVideoWidth()), h = std::max(m_Height, p->GetVideoHeight());
    // Closed before makeTexture replaces m_pTexture, so the decoder stops writing into the old
    // texture before that texture is deleted.
    MovieClose(channel);
    makeTexture(w, h);
    if (!MovieOpen(channel, file, m_pTexture.get())) return false;
    p = GetPlayer();
  }
  if (p && m_pTexture) {
    // the decoder writes each picture at the texture's top left
    m_PictureWidth = std::min(p->GetVideoWidth(), static_cast<int>(m_pTexture->GetWidth()));
    m_PictureHeight = std::min(p->GetVideoHeight(), static_cast<int>(m_pTexture->GetHeight()));
  }
  MovieSetLoopStart(channel, loopStart);
  MovieSeek(channel, startSeconds);
  if (playNow) return Play(loopCount, volume);
  return true;
}

void GxMovieLayerContent::Clear() {
  // the decoder writes into the texture until its channel is closed; a
  // channel another content has opened since is left alone
  GxMoviePlayerFile* p = GetPlayer();
  // The texture comparison tells whether the channel still plays this content's movie; a channel
  // that another content has reopened since is left to that content.
  if (p && p->GetTexture() == m_pTexture.get()) {
    MovieStop(m_Channel);
    MovieClose(m_Channel);
  }
  m_pTexture.reset();
  m_Channel = -1;
  m_Started = false;
  m_StoppedByCaller = false;
  m_PictureWidth = m_PictureHeight = 0;
  m_Width = m_Height = 0;
}

bool GxMovieLayerContent::Play(int loopCount, int volume) {
  if (m_Channel < 0 || !MoviePlay(m_Channel, loopCount, volume)) return false;
  // Only a successful Play sets m_Started, so HasEnded and HasStopped stay false for content that
  // was opened without playing.
  m_Started = true;
  m_StoppedByCaller = false;
  return true;
}

void GxMovieLayerContent::Stop() {
  if (m_Channel < 0) return;
  MovieStop(m_Channel);
  // Remembered so that HasEnded can tell this stop apart from the movie reaching its end.
  m_StoppedByCaller = true;
}

GxMoviePlayerFile* GxMovieLayerContent::GetPlayer() { return m_Channel >= 0 ? MovieGetPlayer(m_Channel) : nullptr; }

bool GxMovieLayerContent::IsPlaying() {
  GxMoviePlayerFile* p = GetPlayer();
  // A channel taken over by another content counts as not playing for this one.
  return p && p->GetTexture() == m_pTexture.get() && p->IsPlaying();
}

bool GxMovieLayerContent::HasEnded() { return m_Started && !m_StoppedByCaller && !IsPlaying(); }

bool GxMovieLayerContent::HasStopped() { return m_Started && !IsPlaying(); }

double GxMovieLayerContent::GetPosition() { return m_Channel >= 0 ? MovieGetPosition(m_Channel) : 0.0; }

int GxMovieLayerContent::GetLoopsLeft() { return m_Channel >= 0 ? MovieGetLoopsLeft(m_Channel) : 0; }

double GxMovieLayerContent::GetLoopStart() {
  GxMoviePlayerFile* p = GetPlayer();
  return p ? p->GetLoopStart() : 0.0;
}
