// Movie playback: four movie channels, each holding at most one player
// that decodes a movie file into a GxTextureMovie. The application core
// initialises them at start-up, services them once per main-loop pass and
// closes them at exit; layers open a channel on a file and draw its
// texture. All functions run on the main thread. See docs/movie.md.
#pragma once

#include <cstdint>
#include <functional>

#include "base/gxstring.h"
#include "movie/movie_player.h"
#include "movie/movie_texture.h"

constexpr int kMovieChannels = 4;

bool MovieInitialize();
void MovieFinalize();
// Closes the channel, then opens a new player on the file into the texture
// (not dynamic). The player stays in the channel even when opening failed.
bool MovieOpen(int channel, const GxString& path, GxTextureMovie* texture);
void MovieClose(int channel);
bool MoviePlay(int channel, int loops, int volume);
bool MovieStop(int channel);
void MovieStopAll();
void MovieSetLoopStart(int channel, double seconds);
bool MovieSeek(int channel, double seconds);
double MovieGetPosition(int channel);
int MovieGetLoopsLeft(int channel);
// Once per main-loop pass. elapsedUs: the frame time since the last pass
// (the clock of movies without sound); negative: measured with the engine
// clock.
void MovieUpdateAll(int64_t elapsedUs = -1);
// Every playing player gets the movie attenuation of the player's settings.
void MovieApplyVolume();

// --- engine additions ---
// The player of a channel, or null (also for a channel outside 0 to 3).
GxMoviePlayerFile* MovieGetPlayer(int channel);
bool MovieIsPlaying(int channel);
// Deterministic runs (--fixed-step, tests): every update shows exactly the
// picture due at its clock.
void MovieSetSynchronous(bool on);
bool MovieIsSynchronous();
// Where MovieApplyVolume reads the movie attenuation (hundredths of a
// decibel); unset: 0, full volume. The application core installs the
// player's settings.
void MovieSetAttenuationSource(std::function<int()> source);
int MovieGetAttenuation();

// What a layer whose content is a movie needs: the texture it draws and the
// channel that plays into it, opened, saved and removed in the right order.
class GxMovieLayerContent {
 public:
  GxMovieLayerContent() = default;
  ~GxMovieLayerContent() { Clear(); }
  GxMovieLayerContent(const GxMovieLayerContent&) = delete;
  GxMovieLayerContent& operator=(const GxMovieLayerContent&) = delete;

  // Creates a width x height texture (default format, clear colour 0; as
  // large as the video when that is larger, so that no picture is cut; a
  // width or height of 0 or less takes the video's),
  // opens the channel on the file, sets the loop start, seeks to the start
  // time and, when playNow, plays with the loop count (play count - 1: -1
  // repeats for ever) at the volume (hundredths of a decibel). False when
  // the texture or the movie cannot be had (the reason is logged); the
  // texture then stays and shows its clear colour.
  bool Open(int channel, const GxString& file, int width, int height, int loopCount, double startSeconds,
            int volume, bool playNow, double loopStart = 0.0);
  // Stops and closes the channel, then deletes the texture.
  void Clear();
  bool Play(int loopCount, int volume);
  void Stop();

  // Draw this like any picture; null when nothing is open.
  GxTextureMovie* GetTexture() { return m_pTexture.get(); }
  GxMoviePlayerFile* GetPlayer();
  int GetChannel() const { return m_Channel; }
  bool IsOpen() const { return m_Channel >= 0; }
  bool IsPlaying();
  // It was played and stopped by itself (its end; not Stop).
  bool HasEnded();
  // It was played and plays no more, at its end or because it was stopped:
  // what a layer that disappears with its movie waits for.
  bool HasStopped();
  // The part of the texture the movie's pictures fill, in texels: the
  // video's size, cut at the texture's edges (0 x 0 while nothing is open).
  // Drawn over the size asked for at Open, it fills the layer.
  int GetPictureWidth() const { return m_PictureWidth; }
  int GetPictureHeight() const { return m_PictureHeight; }
  // The size asked for at Open (at least 1 x 1; 0 x 0 while nothing is open).
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  void SetAutoDisappear(bool on) { m_AutoDisappear = on; }
  bool GetAutoDisappear() const { return m_AutoDisappear; }
  // The auto-disappear hook: true once a self-disappearing movie has
  // stopped (at its end, or stopped by the player skipping it).
  bool ShouldDisappear() { return m_AutoDisappear && HasStopped(); }

  // For saved games.
  double GetPosition();
  int GetLoopsLeft();
  double GetLoopStart();

 private:
  std::unique_ptr<GxTextureMovie> m_pTexture;
  int m_Channel = -1;
  bool m_Started = false;
  bool m_StoppedByCaller = false;
  bool m_AutoDisappear = false;
  int m_PictureWidth = 0, m_PictureHeight = 0;
  int m_Width = 0, m_Height = 0;
};
