// The demo game's synthesiser: music loops, sound effects, interface sounds
// and character "voices" (formant-synthesised babble, no words), written as
// 16-bit WAVE files for oggenc. Everything is computed from the arguments and
// a fixed random seed, so the same call always writes the same bytes.
//
//   synth music NAME OUT.wav      title | daily | sad | ending | opening
//   synth se NAME OUT.wav         door, page, book, footsteps, bell, phone, tin,
//                                 firework, train, wind, waves, cicada, chime
//   synth sys NAME OUT.wav        push, cancel, open, close, drag, drop, decide,
//                                 notice0, notice1, direct
//   synth voice CHAR SEED PATTERN OUT.wav
//                                 CHAR shiori | kaho | makabe; PATTERN is one
//                                 letter per syllable ('s'), with ',' for a short
//                                 pause, '.' for a long one and '?' to end rising
//
// Music loops are rendered one loop long plus a tail; the tail (note releases
// and reverb) is folded back onto the start, so the loop point is seamless.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Sample rate: every time in seconds is multiplied by it to get a sample index, e.g. 0.5 s is
// sample 22050.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A 32-bit xorshift generator. A zero seed is replaced because shifts and xors of zero stay zero,
// so the state would never leave it.
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Takes the top 24 bits and scales them by 2^-24, so the result lies in [0, 1) and never reaches
  // 1.
  double Uni() { return (Next() >> 8) * (1.0 / 16777216.0); }  // 0..1
  double Bi() { return Uni() * 2.0 - 1.0; }                    // -1..1
};

// Both channel vectors are always allocated. channels only decides what Normalize and WriteWav
// read, so a mono buffer's right channel is filled by Add and ignored on output.
struct Buffer {
  int channels;
  std::vector<float> l, r;
  Buffer(int ch, size_t n) : channels(ch), l(n, 0.f), r(n, 0.f) {}
  size_t Size() const { return l.size(); }
  // Constant-power pan: the angle runs from 0 to π/2. At pan 0 both gains are about 0.707, and
  // with the 1.4142 factor a centred sound keeps unit level in each channel. Pan -1 gives left
  // 1.414 and right 0. Samples past the end are dropped, so notes may ring past the buffer.
  void Add(size_t i, double v, double pan = 0.0) {  // pan -1..1
    if (i >= l.size()) return;
    double gl = std::cos((pan + 1) * kPi / 4), gr = std::sin((pan + 1) * kPi / 4);
    l[i] += float(v * gl * 1.4142);
    r[i] += float(v * gr * 1.4142);
  }
};

// Equal temperament with note 69 at 440 Hz: note 81 gives 880 Hz and note 50 gives about 146.8 Hz.
double Midi(double n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }

// -- simple building blocks ------------------------------------------------

struct OnePole {  // low-pass
  // z is the filter state, and each Run moves it a fraction a of the way towards the input. For
  // example, a 500 Hz cutoff gives a ≈ 0.0688.
  double a, z = 0;
  explicit OnePole(double cutoff) : a(1 - std::exp(-2 * kPi * cutoff / kRate)) {}
  double Run(double x) { return z += a * (x - z); }
};

struct Biquad {  // band-pass (constant peak gain), RBJ cookbook
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Biquad(double f, double q) { Set(f, q); }
  // Recomputes the coefficients but keeps the x/y history, so Voice can move a formant while it
  // sounds without restarting the filter. b1 is always zero for this band-pass.
  void Set(double f, double q) {
    double w = 2 * kPi * f / kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    b0 = alpha / a0;
    b1 = 0;
    b2 = -alpha / a0;
    a1 = -2 * std::cos(w) / a0;
    a2 = (1 - alpha) / a0;
  }
  double Run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A small Schroeder reverb: four combs and two all-passes per channel.
void Reverb(Buffer& b, double wet, double size = 1.0) {
  // Delay lengths in samples; the right channel's differ so the two tails decorrelate. size scales
  // every length, e.g. 1.3 turns 1116 into 1450.
  const int combL[4] = {1116, 1188, 1277, 1356}, combR[4] = {1139, 1211, 1300, 1379};
  const int apL[2] = {556, 441}, apR[2] = {579, 464};
  // Processes one channel in place: four parallel combs are summed into out, two all-passes run in
  // series on out, and the result is then mixed with the dry signal.
  auto run = [&](std::vector<float>& x, const int* cd, const int* ad) {
    std::vector<float> out(x.size(), 0.f);
    for (int c = 0; c < 4; ++c) {
      int d = int(cd[c] * size);
      std::vector<float> buf(d, 0.f);
      // Comb feedback is 0.8, with a one-pole low-pass (store) inside the loop, so high
      // frequencies die out faster than low ones. The input is scaled by 0.25 so the four combs
      // together stay near input level.
      double fb = 0.80, damp = 0.25, store = 0;
      for (size_t i = 0; i < x.size(); ++i) {
        float y = buf[i % d];
        store = y * (1 - damp) + store * damp;
        buf[i % d] = float(x[i] * 0.25 + store * fb);
        out[i] += y;
      }
    }
    for (int a = 0; a < 2; ++a) {
      int d = int(ad[a] * size);
      std::vector<float> buf(d, 0.f);
      for (size_t i = 0; i < out.size(); ++i) {
        // All-pass with gain 0.5: it spreads the comb echoes in time without colouring their
        // level.
        float bo = buf[i % d];
        float in = out[i];
        buf[i % d] = float(in + bo * 0.5);
        out[i] = float(bo - in * 0.5);
      }
    }
    // The dry level drops by wet/2 and the reverb is added at 0.6·wet; wet 0.45 keeps 0.775 of the
    // dry and adds 0.27 of the reverb.
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(x[i] * (1 - wet * 0.5) + out[i] * wet * 0.6);
  };
  run(b.l, combL, apL);
  run(b.r, combR, apR);
}

// -- instruments: each adds one note to the buffer ---------------------------

void EPiano(Buffer& b, double t0, double dur, double note, double vel, double pan) {
  double f = Midi(note);
  // The note is rendered for dur plus 1.2 s, so the release can ring out.
  size_t s0 = size_t(t0 * kRate), n = size_t((dur + 1.2) * kRate);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    // The attack ramps over 1/300 s (about 147 samples) and then decays exponentially. Past dur, a
    // faster release factor is multiplied in.
    double env = std::exp(-t * 2.2) * std::min(1.0, t * 300);
    if (t > dur) env *= std::exp(-(t - dur) * 9);
    // The FM index decays from 1.6, so the tone turns purer as it fades. The partial at 2.001·f is
    // slightly sharp, so it beats against the octave.
    double idx = 1.6 * std::exp(-t * 5);
    double v = std::sin(2 * kPi * f * t + idx * std::sin(2 * kPi * f * t)) +
               0.25 * std::sin(2 * kPi * f * 2.001 * t) * std::exp(-t * 4);
    b.Add(s0 + i, v * env * vel * 0.22, pan);
  }
}

void Bell(Buffer& b, double t0, double dur, double note, double vel, double pan) {
  double f = Midi(note);
  size_t s0 = size_t(t0 * kRate), n = size_t((dur + 2.5) * kRate);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double env = std::exp(-t * 1.6) * std::min(1.0, t * 500);
    // A modulator at 3.5·f gives inharmonic partials. There is no release, so the note rings 2.5 s
    // past dur whatever dur is.
    double v = std::sin(2 * kPi * f * t + 2.2 * std::exp(-t * 2) * std::sin(2 * kPi * f * 3.5 * t));
    b.Add(s0 + i, v * env * vel * 0.16, pan);
  }
}

void Pluck(Buffer& b, double t0, double dur, double note, double vel, double pan, Rng& rng) {
  double f = Midi(note);
  // Karplus–Strong: the delay line is one period long and filled with noise. Note 69 gives
  // 44100/440 ≈ 100 samples. The minimum of 2 guards very high notes, and rounding to whole
  // samples limits pitch accuracy.
  int period = std::max(2, int(kRate / f + 0.5));
  std::vector<double> ring(period);
  for (auto& x : ring) x = rng.Bi();
  size_t s0 = size_t(t0 * kRate), n = size_t((dur + 0.8) * kRate);
  double prev = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double& x = ring[i % period];
    // Each pass averages a sample with the previous one and scales by 0.996, so the string darkens
    // and decays.
    double y = 0.5 * (x + prev) * 0.996;
    prev = x;
    x = y;
    double env = t > dur ? std::exp(-(t - dur) * 12) : 1.0;
    b.Add(s0 + i, y * env * vel * 0.3, pan);
  }
}

void Pad(Buffer& b, double t0, double dur, double note, double vel, double pan, double bright = 1400) {
  double f = Midi(note);
  size_t s0 = size_t(t0 * kRate), n = size_t((dur + 1.5) * kRate);
  OnePole lp(bright), lp2(bright);
  // Three sawtooths detuned by -0.6 %, 0 and +0.65 %, with a 0.2 % vibrato at 5 Hz. floor keeps
  // each phase in [0, 1), and the averaged sum goes through two one-poles at bright Hz.
  const double det[3] = {-0.006, 0.0, 0.0065};
  double ph[3] = {0.1, 0.4, 0.7};
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    // Linear attack over 0.6 s; after dur, a release with rate 3 per second.
    double env = std::min(1.0, t / 0.6);
    if (t > dur) env *= std::exp(-(t - dur) * 3);
    double v = 0;
    for (int k = 0; k < 3; ++k) {
      ph[k] += f * (1 + det[k] + 0.002 * std::sin(2 * kPi * 5 * t)) / kRate;
      ph[k] -= std::floor(ph[k]);
      v += 2 * ph[k] - 1;
    }
    v = lp2.Run(lp.Run(v / 3));
    b.Add(s0 + i, v * env * vel * 0.25, pan);
  }
}

void Bass(Buffer& b, double t0, double dur, double note, double vel) {
  double f = Midi(note);
  size_t s0 = size_t(t0 * kRate), n = size_t((dur + 0.3) * kRate);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    // Decays slowly while held and cuts off fast (rate 20) after dur. The tanh soft-clips the
    // sine, and a quieter octave is added.
    double env = std::min(1.0, t * 200) * (t > dur ? std::exp(-(t - dur) * 20) : std::exp(-t * 0.8));
    double v = std::tanh(1.8 * std::sin(2 * kPi * f * t)) * 0.7 + 0.3 * std::sin(4 * kPi * f * t);
    b.Add(s0 + i, v * env * vel * 0.24, 0);
  }
}

void Kick(Buffer& b, double t0, double vel) {
  size_t s0 = size_t(t0 * kRate), n = size_t(0.35 * kRate);
  double ph = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    // The pitch falls from 125 Hz at t=0 towards 45 Hz. Accumulating the phase keeps the wave
    // continuous, which f·t would not as f changes.
    double f = 45 + 80 * std::exp(-t * 30);
    ph += f / kRate;
    b.Add(s0 + i, std::sin(2 * kPi * ph) * std::exp(-t * 9) * vel * 0.5, 0);
  }
}

void Hat(Buffer& b, double t0, double vel, Rng& rng, double len = 0.05) {
  size_t s0 = size_t(t0 * kRate), n = size_t(len * 3 * kRate);
  double prev = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double x = rng.Bi();
    // The first difference of white noise, i.e. high-passed hiss. The envelope reaches e^-3 (about
    // 5 %) at t = len and e^-9 at the end of the 3·len render.
    double y = x - prev;
    prev = x;
    b.Add(s0 + i, y * std::exp(-t / len * 3) * vel * 0.08, 0.3);
  }
}

void Brush(Buffer& b, double t0, double vel, Rng& rng) {
  size_t s0 = size_t(t0 * kRate), n = size_t(0.25 * kRate);
  Biquad bp(2500, 0.8);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    // Noise band-passed around 2500 Hz with a fast attack (1/80 s) and a quick decay.
    b.Add(s0 + i, bp.Run(rng.Bi()) * std::exp(-t * 14) * std::min(1.0, t * 80) * vel * 0.35, -0.2);
  }
}

// -- music --------------------------------------------------------------------

struct Chord {
  int root;                // MIDI note of the chord root (bass octave)
  std::vector<int> tones;  // semitones above the root
};

// Builds a Chord from a root and tone offsets.
Chord C(int root, std::vector<int> tones) { return Chord{root, std::move(tones)}; }
// Tone offsets in semitones above the root. kAdd9's 14 is an octave above 2, which is why Melody
// also checks pc + 12.
const std::vector<int> kMaj = {0, 4, 7}, kMin = {0, 3, 7}, kMaj7 = {0, 4, 7, 11}, kMin7 = {0, 3, 7, 10}, kAdd9 = {0, 4, 7, 14},
                       kSus4 = {0, 5, 7};

struct Song {
  double bpm;
  int beatsPerBar;
  // One chord per bar; the song length in bars is bars.size().
  std::vector<Chord> bars;
  std::vector<int> scale;  // melody scale, absolute pitch classes
  // The inclusive MIDI range the melody may use.
  int melodyLow, melodyHigh;
  // Seed of the Rng shared by the accompaniment and the melody.
  uint32_t seed;
};

// A melody that walks through the scale and lands on chord tones on strong
// beats; the rhythm comes from a small set of bar patterns.
std::vector<std::array<double, 3>> Melody(const Song& s, const std::vector<std::vector<double>>& rhythms, Rng& rng) {
  std::vector<std::array<double, 3>> notes;  // start beat, length in beats, pitch
  // The pool holds every MIDI note in the range whose pitch class is in the scale, in ascending
  // order. The melody moves by pool index, i.e. by scale steps, and starts mid-pool.
  std::vector<int> pool;
  for (int n = s.melodyLow; n <= s.melodyHigh; ++n)
    if (std::find(s.scale.begin(), s.scale.end(), n % 12) != s.scale.end()) pool.push_back(n);
  int idx = int(pool.size()) / 2;
  double beat = 0;
  for (size_t bar = 0; bar < s.bars.size(); ++bar) {
    // The pattern index is (bar·7 + bar/4) mod the pattern count. With six patterns, bars 0–4 pick
    // 0, 1, 2, 3 and 5. Negative lengths are rests in beats.
    const auto& rh = rhythms[(bar * 7 + (bar / 4)) % rhythms.size()];
    const Chord& ch = s.bars[bar];
    double pos = 0;
    for (size_t k = 0; k < rh.size(); ++k) {
      double len = rh[k];
      if (len < 0) {  // a rest
        pos -= len;
        continue;
      }
      // Strong means the note starts on an even beat (0 or 2 in a 4-beat bar); the 0.01 tolerance
      // absorbs float sums.
      bool strong = std::fmod(pos, 2.0) < 0.01;
      // Draws a step of -2..2; a zero becomes ±1 so every note moves. The clamp stops the melody
      // at the pool's ends.
      int step = int(rng.Uni() * 5) - 2;
      if (step == 0) step = rng.Uni() < 0.5 ? 1 : -1;
      int cand = std::clamp(idx + step, 0, int(pool.size()) - 1);
      if (strong) {  // move to the nearest chord tone
        int best = cand, bestd = 99;
        for (int j = 0; j < int(pool.size()); ++j) {
          // The +1200 keeps the pitch class non-negative before %. The nearest chord tone wins,
          // ties go to the lower index, and if the pool has no chord tone the candidate stays.
          int pc = (pool[j] - ch.root + 1200) % 12;
          bool chordTone = std::find(ch.tones.begin(), ch.tones.end(), pc) != ch.tones.end() ||
                           std::find(ch.tones.begin(), ch.tones.end(), pc + 12) != ch.tones.end();
          if (chordTone && std::abs(j - cand) < bestd) {
            bestd = std::abs(j - cand);
            best = j;
          }
        }
        cand = best;
      }
      idx = cand;
      // Start is in beats from the song start, and the pitch is a MIDI note.
      notes.push_back({beat + pos, len, double(pool[idx])});
      pos += len;
    }
    // The bar start advances by a full bar whatever the pattern's lengths add up to.
    beat += s.beatsPerBar;
  }
  return notes;
}

// Adds each sample past loopLen onto position (i − loopLen) mod loopLen, then truncates. With
// loopLen 100, sample 130 lands on 30, so the tail sounds at the loop start when the loop repeats.
void FoldLoop(Buffer& b, size_t loopLen) {
  for (size_t i = loopLen; i < b.Size(); ++i) {
    size_t j = (i - loopLen) % loopLen;
    b.l[j] += b.l[i];
    b.r[j] += b.r[i];
  }
  b.l.resize(loopLen);
  b.r.resize(loopLen);
}

Buffer RenderSong(const std::string& name) {
  Song s;
  std::vector<std::vector<double>> rhythms;
  if (name == "title" || name == "opening") {
    // D major, calm: electric piano arpeggios under a bell-like melody
    s = {76, 4,
         {C(50, kAdd9), C(45, kSus4), C(47, kMin7), C(43, kMaj7), C(50, kMaj), C(45, kMaj), C(43, kMaj7), C(45, kSus4),
          C(47, kMin7), C(43, kMaj7), C(50, kAdd9), C(45, kMaj), C(43, kMaj7), C(45, kMaj), C(50, kAdd9), C(50, kMaj)},
         {2, 4, 6, 9, 11}, 69, 86, 7};
    rhythms = {{2, 1, 1}, {1.5, 0.5, 2}, {3, 1}, {1, 1, 2}, {-1, 1, 1, 1}, {4}};
  } else if (name == "daily") {
    s = {104, 4,
         {C(43, kMaj), C(50, kMaj), C(40, kMin), C(48, kMaj7), C(43, kMaj), C(50, kSus4), C(40, kMin7), C(48, kAdd9),
          C(48, kMaj7), C(50, kMaj), C(47, kMin), C(40, kMin), C(48, kMaj), C(50, kMaj), C(43, kAdd9), C(43, kMaj)},
         {7, 9, 11, 2, 4}, 67, 84, 11};
    rhythms = {{1, 0.5, 0.5, 1, 1}, {0.5, 0.5, 1, 2}, {1, 1, 1, 1}, {1.5, 0.5, 1, 1}, {2, 0.5, 0.5, 1}};
  } else if (name == "sad") {
    s = {66, 4,
         {C(45, kMin), C(41, kMaj7), C(48, kMaj), C(43, kMaj), C(45, kMin7), C(41, kMaj), C(38, kMin7), C(40, kMaj),
          C(41, kMaj7), C(43, kSus4), C(45, kMin), C(45, kMin)},
         {9, 0, 2, 4, 7}, 64, 81, 23};
    rhythms = {{3, 1}, {2, 2}, {-2, 1, 1}, {4}, {1, 1, 2}};
  } else if (name == "ending") {
    s = {84, 4,
         {C(41, kAdd9), C(48, kMaj), C(38, kMin7), C(46, kMaj7), C(41, kMaj), C(48, kSus4), C(46, kMaj7), C(48, kMaj),
          C(38, kMin), C(45, kMin7), C(46, kMaj7), C(48, kMaj), C(41, kAdd9), C(48, kMaj), C(46, kMaj7), C(48, kSus4),
          C(38, kMin7), C(46, kMaj7), C(48, kMaj), C(41, kAdd9)},
         {5, 7, 9, 0, 2}, 65, 84, 31};
    rhythms = {{2, 1, 1}, {1, 1, 1, 1}, {3, 1}, {1.5, 0.5, 1, 1}, {2, 2}};
  } else {
    std::fprintf(stderr, "synth: unknown music '%s'\n", name.c_str());
    std::exit(2);
  }
  // Seconds per beat. Title at 76 bpm gives 0.789 s per beat and 3.158 s per bar; its 16 bars make
  // loopLen 2228211 samples.
  double spb = 60.0 / s.bpm;
  double barLen = spb * s.beatsPerBar;
  size_t loopLen = size_t(barLen * s.bars.size() * kRate + 0.5);
  // Five extra seconds hold the releases and the reverb tail before they are folded back.
  Buffer b(2, loopLen + size_t(5 * kRate));
  Rng rng(s.seed);
  for (size_t bar = 0; bar < s.bars.size(); ++bar) {
    const Chord& ch = s.bars[bar];
    double t = bar * barLen;
    if (name == "title" || name == "opening" || name == "ending") {
      // arpeggio of eighths over two octaves
      std::vector<int> arp;
      // Chord tones an octave and two octaves above the root, sorted. k walks up the list and back
      // down: with 6 notes, k = 6 and 7 pick indices 4 and 3.
      for (int o = 0; o < 2; ++o)
        for (int tone : ch.tones) arp.push_back(ch.root + 12 + o * 12 + tone);
      std::sort(arp.begin(), arp.end());
      for (int k = 0; k < s.beatsPerBar * 2; ++k) {
        int i = k < int(arp.size()) ? k : int(arp.size()) * 2 - k - 2;
        i = std::clamp(i, 0, int(arp.size()) - 1);
        // Downbeat eighths get velocity 0.65 against 0.55, and the pan cycles from -0.375 to 0.375
        // every four eighths.
        EPiano(b, t + k * spb / 2, spb * 0.9, arp[i], 0.55 + 0.1 * (k % 2 == 0), (k % 4 - 1.5) * 0.25);
      }
      for (int tone : ch.tones) Pad(b, t, barLen, ch.root + 12 + tone, 0.28, 0, 1100);
      Bass(b, t, spb * 1.8, ch.root - 12, 0.8);
      // The second bass note on beat 3 uses the chord's third listed tone (the fifth of a triad),
      // or a fifth if the chord has fewer tones.
      Bass(b, t + spb * 2, spb * 1.8, ch.root - 12 + (ch.tones.size() > 2 ? ch.tones[2] : 7), 0.6);
      // The ending adds brushes on every beat and a kick on each downbeat from bar 8 on.
      if (name == "ending" && bar >= 8) {
        for (int k = 0; k < s.beatsPerBar; ++k) {
          Brush(b, t + k * spb, k % 2 ? 0.6 : 0.35, rng);
          if (k == 0) Kick(b, t, 0.5);
        }
      }
    } else if (name == "daily") {
      // Indices into the chord's tones, clamped to the last tone; index 3 stands for the root an
      // octave up (12).
      const int pattern[8] = {0, 2, 1, 2, 0, 2, 1, 3};
      for (int k = 0; k < 8; ++k) {
        int tone = ch.tones[std::min<size_t>(pattern[k], ch.tones.size() - 1)];
        if (pattern[k] == 3) tone = 12;
        Pluck(b, t + k * spb / 2, spb * 0.45, ch.root + 12 + tone, 0.7, (k % 2) ? 0.35 : -0.35, rng);
      }
      Bass(b, t, spb * 0.9, ch.root - 12, 0.8);
      Bass(b, t + spb * 1.5, spb * 0.4, ch.root - 12, 0.5);
      Bass(b, t + spb * 2, spb * 0.9, ch.root - 12 + 7, 0.7);
      for (int k = 0; k < 4; ++k) {
        if (k % 2 == 0) Kick(b, t + k * spb, 0.55);
        Hat(b, t + k * spb + spb / 2, 0.8, rng);
        Hat(b, t + k * spb, 0.4, rng);
      }
      if (bar % 2 == 1) Brush(b, t + 3 * spb, 0.5, rng);
    } else {  // sad
      // Pads last 2 % longer than the bar so the chords overlap. The two piano notes on beats 1
      // and 3 use tones[1] and tones[2], or the root if the chord has fewer tones.
      for (int tone : ch.tones) Pad(b, t, barLen * 1.02, ch.root + 12 + tone, 0.32, 0, 900);
      Bass(b, t, barLen * 0.95, ch.root - 12, 0.6);
      for (int k = 0; k < 2; ++k) EPiano(b, t + k * spb * 2, spb * 1.8, ch.root + 24 + ch.tones[k + 1 < int(ch.tones.size()) ? k + 1 : 0], 0.35, k ? 0.4 : -0.4);
    }
  }
  // Melody draws from the rng after the accompaniment has used it, so changing any earlier draw
  // changes the melody too.
  auto mel = Melody(s, rhythms, rng);
  for (auto& n : mel) {
    double t = n[0] * spb, len = n[1] * spb;
    if (name == "title" || name == "opening") Bell(b, t, len, n[2], 0.75, 0.1);
    else if (name == "daily") EPiano(b, t, len, n[2], 0.8, 0.1);
    else if (name == "sad") Bell(b, t, len, n[2], 0.6, -0.1);
    else {
      EPiano(b, t, len, n[2], 0.7, 0.05);
      // From beat 32 (bar 8) on, a soft pad doubles the melody an octave lower.
      if (n[0] >= 32) Pad(b, t, len, n[2] - 12, 0.18, -0.3, 1800);
    }
  }
  // Reverb runs before folding, so its tail past the loop end also wraps onto the loop start.
  Reverb(b, name == "daily" ? 0.25 : 0.45, name == "sad" ? 1.3 : 1.0);
  // Opening is not folded: it is cut to 16 s with a 1 s fade-in and a 3 s fade-out; at t = 14.5
  // the gain is 0.5.
  if (name == "opening") {
    // the opening movie's soundtrack: the first 16 seconds with a fade out
    size_t n = size_t(16.0 * kRate);
    b.l.resize(n);
    b.r.resize(n);
    for (size_t i = 0; i < n; ++i) {
      double t = double(i) / kRate;
      double g = std::min(1.0, t / 1.0) * std::min(1.0, (16.0 - t) / 3.0);
      b.l[i] *= float(g);
      b.r[i] *= float(g);
    }
    return b;
  }
  FoldLoop(b, loopLen);
  return b;
}

// -- sound effects -------------------------------------------------------------

Buffer Effect(const std::string& name) {
  // The seed comes from the name's length and first character, so each effect gets its own fixed
  // noise.
  Rng rng(0x5EED0000u + uint32_t(name.size() * 131 + name[0]));
  auto mono = [](double seconds) { return Buffer(1, size_t(seconds * kRate)); };
  if (name == "door") {  // a wooden sliding door: rumble, then a soft stop
    Buffer b = mono(1.1);
    OnePole lp(500), lp2(300);
    for (size_t i = 0; i < b.Size(); ++i) {
      double t = double(i) / kRate;
      // The rumble lasts 0.7 s with a wobble of about 6.4 Hz. Afterwards a 110 Hz thud plays, and
      // lp is reused there, so its state carries on.
      double env = t < 0.7 ? std::min(1.0, t * 8) * (0.6 + 0.4 * std::sin(t * 40)) : 0;
      double v = lp2.Run(lp.Run(rng.Bi())) * env * 2.5;
      if (t > 0.7) v += std::sin(2 * kPi * 110 * t) * std::exp(-(t - 0.7) * 25) * 0.7 + lp.Run(rng.Bi()) * std::exp(-(t - 0.7) * 40);
      b.Add(i, v * 0.6);
    }
    return b;
  }
  if (name == "page") {  // a page turned
    Buffer b = mono(0.5);
    Biquad bp(3200, 0.7);
    for (size_t i = 0; i < b.Size(); ++i) {
      double t = double(i) / kRate;
      // A half-sine swell over 0.42 s with fast flutter; after 0.42 s the envelope is zero, so the
      // rest is silent.
      double env = std::sin(kPi * std::min(1.0, t / 0.42)) * (1 + 0.5 * std::sin(t * 90));
      b.Add(i, bp.Run(rng.Bi()) * env * 0.7);
    }
    return b;
  }
  if (name == "book") {  // a book dropped on the floor
    Buffer b = mono(0.6);
    OnePole lp(900);
    for (size_t i = 0; i < b.Size(); ++i) {
      double t = double(i) / kRate;
      b.Add(i, (std::sin(2 * kPi * (70 + 60 * std::exp(-t * 40)) * t) * std::exp(-t * 12) +
                lp.Run(rng.Bi()) * std::exp(-t * 30) * 1.5) * 0.8);
    }
    return b;
  }
  if (name == "footsteps") {
    Buffer b = mono(2.2);
    // Four steps 0.48 s apart, each 0.18 s long, with a fresh filter per step and alternating
    // loudness.
    for (int k = 0; k < 4; ++k) {
      OnePole lp(700);
      size_t s0 = size_t((0.15 + k * 0.48) * kRate);
      for (size_t i = 0; i < size_t(0.18 * kRate); ++i) {
        double t = double(i) / kRate;
        double v = (lp.Run(rng.Bi()) * 2 + std::sin(2 * kPi * 90 * t)) * std::exp(-t * 28) * std::min(1.0, t * 400);
        b.Add(s0 + i, v * (k % 2 ? 0.45 : 0.55));
      }
    }
    return b;
  }
  if (name == "bell" || name == "chime") {  // the school chime: four slow notes
    Buffer b(2, size_t(6.5 * kRate));
    const double notes[4] = {79, 74, 76, 67};
    // The chime plays only the first two notes; the bell plays all four, 1.1 s apart.
    int count = name == "bell" ? 4 : 2;
    for (int k = 0; k < count; ++k) Bell(b, 0.1 + k * 1.1, 1.0, notes[k], 1.0, (k - 1.5) * 0.2);
    Reverb(b, 0.5, 1.4);
    return b;
  }
  if (name == "phone") {  // a phone buzzing twice
    Buffer b = mono(1.0);
    for (size_t i = 0; i < b.Size(); ++i) {
      double t = double(i) / kRate;
      // Two buzzes of 0.25 s each, with a 23 Hz tremolo on a soft-clipped 160 Hz tone.
      bool on = (t > 0.05 && t < 0.3) || (t > 0.45 && t < 0.7);
      double v = on ? std::tanh(3 * std::sin(2 * kPi * 160 * t)) * (0.6 + 0.4 * std::sin(2 * kPi * 23 * t)) : 0;
      b.Add(i, v * 0.25);
    }
    return b;
  }
  if (name == "tin") {  // a rusty tin lid: scrape and clink
    Buffer b = mono(1.4);
    Biquad bp(1800, 3);
    for (size_t i = 0; i < b.Size(); ++i) {
      double t = double(i) / kRate;
      // The scrape is louder in bursts where sin(t·60) > 0.6. The clink starts at 0.55 s with
      // three inharmonic partials.
      double scrape = t < 0.5 ? bp.Run(rng.Bi()) * (0.3 + 0.7 * (std::sin(t * 60) > 0.6)) * 0.8 : 0;
      double tc = t - 0.55;
      double clink = tc > 0 ? (std::sin(2 * kPi * 2210 * tc) + 0.6 * std::sin(2 * kPi * 3517 * tc) + 0.4 * std::sin(2 * kPi * 5480 * tc)) *
                                  std::exp(-tc * 9) * 0.35
                            : 0;
      b.Add(i, scrape + clink);
    }
    return b;
  }
  if (name == "firework") {  // a boom and the crackle after it
    Buffer b(2, size_t(3.2 * kRate));
    OnePole lp(200), lp2(120);
    for (size_t i = 0; i < b.Size(); ++i) {
      double t = double(i) / kRate;
      double boom = (lp2.Run(lp.Run(rng.Bi())) * 6 + std::sin(2 * kPi * (40 + 30 * std::exp(-t * 8)) * t)) * std::exp(-t * 3) *
                    std::min(1.0, t * 300);
      b.Add(i, boom * 0.7);
      // At t = 0.6 the chance of a crackle is 0.0025 per sample, about 110 per second, and it
      // falls off after that. Each crackle is 220 noise samples; any past the end are dropped by
      // Add.
      if (t > 0.6 && rng.Uni() < 0.0025 * std::exp(-(t - 0.6) * 1.2)) {
        double pan = rng.Bi() * 0.8;
        for (int k = 0; k < 220; ++k) b.Add(i + k, rng.Bi() * std::exp(-k / 40.0) * 0.5, pan);
      }
    }
    Reverb(b, 0.4, 1.5);
    return b;
  }
  if (name == "train") {  // a train coming in: rumble, rail joints, brakes
    Buffer b(2, size_t(6.0 * kRate));
    OnePole lp(180), lp2(400);
    for (size_t i = 0; i < b.Size(); ++i) {
      double t = double(i) / kRate;
      // The level rises over 4 s and falls over the last 0.8 s. A pair of rail-joint clicks 0.14 s
      // apart repeats every 0.72 s, the brakes squeal at 2900 Hz from 4.4 s, and the pan sweeps
      // from -0.6 to 0.6.
      double amp = std::min(1.0, t / 4.0) * std::min(1.0, (6.0 - t) / 0.8);
      double v = lp.Run(rng.Bi()) * 4 * amp;
      double ph = std::fmod(t, 0.72);
      for (double j : {0.0, 0.14}) {
        double tj = ph - j;
        if (tj >= 0 && tj < 0.08) v += lp2.Run(rng.Bi()) * std::exp(-tj * 60) * 3 * amp;
      }
      if (t > 4.4) v += std::sin(2 * kPi * 2900 * t) * 0.05 * std::min(1.0, (t - 4.4) * 3) * amp;
      b.Add(i, v * 0.5, -0.6 + 1.2 * t / 6.0);
    }
    return b;
  }
  if (name == "wind" || name == "waves" || name == "cicada") {  // ambience loops
    double len = name == "waves" ? 10.0 : 8.0;
    // Rendered 2 s past the loop and then folded, like the music.
    size_t loopLen = size_t(len * kRate);
    Buffer b(2, loopLen + size_t(2 * kRate));
    if (name == "wind") {
      OnePole a(300), c(500);
      for (size_t i = 0; i < b.Size(); ++i) {
        double t = double(i) / kRate;
        // The gain cycles exactly once and three times per loop, so it matches across the seam.
        double g = 0.5 + 0.3 * std::sin(2 * kPi * t / len) + 0.2 * std::sin(2 * kPi * 3 * t / len + 1);
        b.l[i] = float(a.Run(rng.Bi()) * 2.2 * g);
        b.r[i] = float(c.Run(rng.Bi()) * 1.8 * g);
      }
    } else if (name == "waves") {
      OnePole a(700), c(700), d(250);
      for (size_t i = 0; i < b.Size(); ++i) {
        double t = double(i) / kRate;
        // A swell every 5 s, two per 10 s loop. The right channel reads d.z, the value the left
        // just computed, so the low rumble is shared.
        double ph = std::fmod(t, 5.0) / 5.0;
        double swell = std::pow(std::sin(kPi * ph), 3) * 0.9 + 0.15;
        double n = rng.Bi();
        b.l[i] = float((a.Run(n) * 2.0 + d.Run(rng.Bi()) * 2) * swell * 0.8);
        b.r[i] = float((c.Run(rng.Bi()) * 2.0 + d.z * 2) * swell * 0.8);
      }
    } else {
      // evening cicadas: phrases of fast pulses gliding down in pitch
      for (int phrase = 0; phrase < 6; ++phrase) {
        // Phrases 1.4 s apart with up to 0.3 s of jitter, 1.1 s each. The last can end near 8.4 s,
        // past the 8 s loop, and is folded back. The pitch glides down to 0.868 of f0.
        double start = phrase * 1.4 + rng.Uni() * 0.3;
        double pan = rng.Bi() * 0.7;
        double f0 = 4300 + rng.Uni() * 500;
        for (size_t i = 0; i < size_t(1.1 * kRate); ++i) {
          double t = double(i) / kRate;
          double f = f0 * (1 - 0.12 * t);
          double pulse = 0.5 + 0.5 * std::sin(2 * kPi * 28 * t);
          double env = std::sin(kPi * t / 1.1);
          b.Add(size_t((start + t) * kRate), std::sin(2 * kPi * f * t) * pulse * pulse * env * 0.12, pan);
        }
      }
      Reverb(b, 0.35, 1.2);
    }
    FoldLoop(b, loopLen);
    return b;
  }
  std::fprintf(stderr, "synth: unknown sound effect '%s'\n", name.c_str());
  std::exit(2);
}

Buffer SystemSound(const std::string& name) {
  Buffer b(1, size_t(0.5 * kRate));
  // A linear glide from f0 to f1 over len with accumulated phase plus a faint third harmonic. The
  // attack takes 1.25 ms, and anything beyond the 0.5 s buffer is dropped.
  auto blip = [&](double t0, double f0, double f1, double len, double vol) {
    double ph = 0;
    for (size_t i = 0; i < size_t(len * kRate); ++i) {
      double t = double(i) / kRate;
      double f = f0 + (f1 - f0) * t / len;
      ph += f / kRate;
      double env = std::min(1.0, t * 800) * std::exp(-t / len * 4);
      b.Add(size_t(t0 * kRate) + i, (std::sin(2 * kPi * ph) + 0.2 * std::sin(6 * kPi * ph)) * env * vol);
    }
  };
  // Open rises from 700 to 1050 Hz and close falls the other way; the second blip of each pair
  // starts as the first ends.
  if (name == "push") blip(0, 1900, 1700, 0.05, 0.4);
  else if (name == "cancel") blip(0, 900, 500, 0.12, 0.35);
  else if (name == "open") { blip(0, 700, 700, 0.07, 0.3); blip(0.07, 1050, 1050, 0.1, 0.3); }
  else if (name == "close") { blip(0, 1050, 1050, 0.07, 0.3); blip(0.07, 700, 700, 0.1, 0.3); }
  else if (name == "drag") blip(0, 1200, 1400, 0.04, 0.25);
  else if (name == "drop") blip(0, 1400, 1000, 0.06, 0.3);
  else if (name == "decide") { blip(0, 1320, 1320, 0.09, 0.3); blip(0.08, 1760, 1760, 0.22, 0.3); }
  else if (name == "notice0") { blip(0, 1568, 1568, 0.2, 0.25); blip(0.12, 2093, 2093, 0.3, 0.2); }
  else if (name == "notice1") { blip(0, 1175, 1175, 0.2, 0.25); blip(0.12, 1568, 1568, 0.3, 0.2); }
  else if (name == "direct") blip(0, 2600, 2600, 0.02, 0.3);
  else {
    std::fprintf(stderr, "synth: unknown system sound '%s'\n", name.c_str());
    std::exit(2);
  }
  return b;
}

// -- voices ----------------------------------------------------------------------

struct VoiceStyle {
  // Base pitch in Hz; speed divides every duration; breath is the noise level in the source;
  // formantScale multiplies the vowel formants; lilt is the depth of the pitch contour.
  double f0, speed, breath, formantScale, lilt;
};

Buffer Voice(const std::string& who, uint32_t seed, const std::string& pattern) {
  VoiceStyle v;
  if (who == "shiori") v = {222, 1.0, 0.22, 1.10, 0.10};
  else if (who == "kaho") v = {285, 1.18, 0.12, 1.16, 0.18};
  else if (who == "makabe") v = {196, 0.88, 0.18, 1.05, 0.08};
  else {
    std::fprintf(stderr, "synth: unknown voice '%s'\n", who.c_str());
    std::exit(2);
  }
  // Three band centres in Hz per vowel, each fed to one Biquad.
  static const double kFormants[5][3] = {
      {850, 1220, 2810}, {310, 2790, 3310}, {370, 950, 2670}, {560, 2320, 2950}, {500, 900, 2830}};  // a i u e o
  // SEED 0 still gives a non-zero state (17).
  Rng rng(seed * 2654435761u + 17);
  // lay the syllables out in time
  struct Syl {
    double start, len;
    int vowel;
    int consonant;  // 0 none, 1 plosive, 2 fricative, 3 nasal
    double pitch;
  };
  std::vector<Syl> syls;
  double t = 0.08;
  int count = 0;
  // Syllables are counted first, so each can get its position pos from 0 to 1 across the phrase.
  for (char c : pattern) count += c == 's';
  int k = 0;
  bool rising = !pattern.empty() && pattern.back() == '?';
  for (char c : pattern) {
    if (c == ',') { t += 0.16 / v.speed; continue; }
    if (c == '.') { t += 0.32 / v.speed; continue; }
    if (c != 's') continue;
    // Each syllable lasts 0.105–0.155 s divided by speed.
    double len = (0.105 + rng.Uni() * 0.05) / v.speed;
    double pos = count > 1 ? double(k) / (count - 1) : 0;
    // A sine lilt, a downward drift of 0.12 over the phrase and ±0.03 of jitter.
    double pitch = 1.0 + v.lilt * std::sin(pos * kPi * 1.3 + rng.Uni()) - 0.12 * pos + (rng.Uni() - 0.5) * 0.06;
    // With a rising end, the last two syllables gain 0.2 and 0.4.
    if (rising && k >= count - 2) pitch += 0.2 * (k - (count - 3));
    // A random vowel 0–4 and consonant kind 0–3; the order of the rng draws fixes the result for a
    // seed.
    syls.push_back({t, len, int(rng.Uni() * 5), int(rng.Uni() * 4), pitch});
    t += len;
    ++k;
  }
  // The buffer ends 0.25 s after the last syllable.
  Buffer b(1, size_t((t + 0.25) * kRate));
  Biquad f1(800, 6), f2(1200, 8), f3(2800, 10), fric(4500, 2);
  double ph = 0;
  size_t si = 0;
  for (size_t i = 0; i < b.Size(); ++i) {
    double tt = double(i) / kRate;
    while (si + 1 < syls.size() && tt >= syls[si + 1].start) ++si;
    if (syls.empty()) break;
    const Syl& s = syls[si];
    double local = tt - s.start;
    // The syllable sounds 20 ms past its length for the release.
    bool inside = local >= 0 && local < s.len + 0.02;
    // pitch glides between syllables
    double pitch = s.pitch;
    // Over the last 30 % of a syllable the pitch glides to the next syllable's.
    if (si + 1 < syls.size() && local > s.len * 0.7) {
      double g = std::min(1.0, (local - s.len * 0.7) / (s.len * 0.3));
      pitch += (syls[si + 1].pitch - s.pitch) * g;
    }
    double f0 = v.f0 * pitch * (1 + 0.006 * std::sin(2 * kPi * 5.5 * tt));
    ph += f0 / kRate;
    ph -= std::floor(ph);
    // glottal pulse: a smoothed sawtooth with breath noise
    double src = (1 - 2 * ph) * 0.6 + std::sin(2 * kPi * ph) * 0.4 + rng.Bi() * v.breath;
    const double* fm = kFormants[s.vowel];
    // Formants are updated every 64 samples (about 1.45 ms); Set keeps the filter history, so the
    // change does not reset the sound.
    if (i % 64 == 0) {
      f1.Set(fm[0] * v.formantScale, 5);
      f2.Set(fm[1] * v.formantScale, 7);
      f3.Set(fm[2] * v.formantScale, 9);
    }
    double vowel = f1.Run(src) * 1.0 + f2.Run(src) * 0.6 + f3.Run(src) * 0.25;
    double env = 0;
    if (inside) {
      double on = s.consonant ? 0.025 : 0.012;
      // After a consonant the vowel starts 20 ms late and ramps over 25 ms, otherwise over 12 ms;
      // it fades over the final 30 ms.
      env = std::min(1.0, std::max(0.0, (local - (s.consonant ? 0.02 : 0)) / on)) * std::min(1.0, (s.len + 0.02 - local) / 0.03);
      if (s.consonant == 3 && local < 0.03) env *= 0.35;  // a nasal onset: muted
    }
    double out = vowel * env;
    // A plosive is a 15 ms decaying noise burst; a fricative is 50 ms of noise band-passed at 4500
    // Hz.
    if (inside && s.consonant == 1 && local < 0.015) out += rng.Bi() * 0.5 * (1 - local / 0.015);
    if (inside && s.consonant == 2 && local < 0.05) out += fric.Run(rng.Bi()) * 0.6 * std::sin(kPi * local / 0.05);
    b.Add(i, out * 0.55);
  }
  // a touch of room
  Buffer st(2, b.Size());
  // Reverb works on a stereo buffer, so the mono voice is copied to both sides and only the left
  // result is kept.
  st.l = b.l;
  st.r = b.l;
  Reverb(st, 0.12, 0.6);
  b.l = st.l;
  return b;
}

// -- output --------------------------------------------------------------------

void Normalize(Buffer& b, double peak) {
  // The peak is taken over the channels that are output; the 1e-9 floor keeps silence from
  // dividing by zero.
  double m = 1e-9;
  for (size_t i = 0; i < b.Size(); ++i) {
    m = std::max(m, double(std::fabs(b.l[i])));
    if (b.channels == 2) m = std::max(m, double(std::fabs(b.r[i])));
  }
  // For example, a peak of 2.0 with target 0.85 gives a gain of 0.425.
  double g = peak / m;
  for (size_t i = 0; i < b.Size(); ++i) {
    b.l[i] *= float(g);
    b.r[i] *= float(g);
  }
}

void WriteWav(const char* path, const Buffer& b) {
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::perror(path);
    std::exit(1);
  }
  // A 44-byte PCM header follows: the RIFF size is the data size plus 36, then the format chunk
  // and the data chunk.
  uint32_t n = uint32_t(b.Size()), ch = uint32_t(b.channels);
  // One second of stereo is 44100·2·2 = 176400 bytes.
  uint32_t dataBytes = n * ch * 2;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(uint16_t(ch));
  u32(kRate);
  u32(kRate * ch * 2);
  u16(uint16_t(ch * 2));
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  std::vector<int16_t> pcm(size_t(n) * ch);
  for (size_t i = 0; i < n; ++i) {
    // Clamped to ±1, scaled by 32767 and rounded; stereo samples are interleaved left then right.
    pcm[i * ch] = int16_t(std::lrint(std::clamp(double(b.l[i]), -1.0, 1.0) * 32767));
    if (ch == 2) pcm[i * ch + 1] = int16_t(std::lrint(std::clamp(double(b.r[i]), -1.0, 1.0) * 32767));
  }
  std::fwrite(pcm.data(), 2, pcm.size(), f);
  std::fclose(f);
}

}  // namespace

// Voice needs six arguments; fewer with kind voice falls to the unknown-kind branch and returns 2.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: synth music|se|sys NAME OUT.wav | synth voice CHAR SEED PATTERN OUT.wav\n");
    return 2;
  }
  std::string kind = argv[1];
  if (kind == "music") {
    Buffer b = RenderSong(argv[2]);
    // Each kind gets its own peak: music 0.85, effects 0.8, system sounds 0.6, voices 0.7.
    Normalize(b, 0.85);
    WriteWav(argv[3], b);
  } else if (kind == "se") {
    Buffer b = Effect(argv[2]);
    // ambience loops play under the music and the voices: keep them low
    std::string name = argv[2];
    bool ambience = name == "wind" || name == "waves" || name == "cicada";
    Normalize(b, ambience ? 0.3 : 0.8);
    WriteWav(argv[3], b);
  } else if (kind == "sys") {
    Buffer b = SystemSound(argv[2]);
    Normalize(b, 0.6);
    WriteWav(argv[3], b);
  } else if (kind == "voice" && argc >= 6) {
    // A non-numeric SEED reads as 0.
    Buffer b = Voice(argv[2], uint32_t(std::strtoul(argv[3], nullptr, 10)), argv[4]);
    Normalize(b, 0.7);  // headroom for the Vorbis encoder's overshoot
    WriteWav(argv[5], b);
  } else {
    std::fprintf(stderr, "synth: unknown kind '%s'\n", kind.c_str());
    return 2;
  }
  return 0;
}
