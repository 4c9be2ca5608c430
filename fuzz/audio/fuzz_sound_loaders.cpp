// Feeds arbitrary bytes to the WAVE parser and, through the decoder's
// callbacks over the file layer, to the Ogg Vorbis loader; then reads and
// seeks what opened.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/sound_loader.h"
#include "base/log.h"

namespace {

std::string Folder() {
  static const std::string dir = [] {
    std::string d = "/tmp/tess_fuzz_audio_" + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    SetSuppressSlightErrors(true);
    return d;
  }();
  return dir;
}

GxString WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return GxUtf8ToUtf16(path);
}

void Exercise(GxSoundLoaderBase& loader) {
  std::vector<uint8_t> buf(8192);
  uint32_t total = 0, got = 0;
  const uint32_t limit = 1u << 20;  // enough to walk the packets of small inputs
  while (total < limit && loader.Read(buf.data(), uint32_t(buf.size()), &got) && got > 0) total += got;
  const uint32_t length = loader.GetLength();
  for (uint32_t at : {0u, length / 3, length, length + 1}) {
    if (loader.Seek(at)) {
      loader.Tell();
      loader.Read(buf.data(), 4096, &got);
    }
  }
  loader.SetLoopStart(length / 2);
  loader.GetLoopStart();
  loader.GetLengthMs();
  loader.GetDataSize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    const GxString name = WriteFile("f.wav", data, size);
    GxSoundLoaderWav wav;
    if (wav.Open(name)) Exercise(wav);
    GxWavData whole;  // the data size is bounded by the file size
    if (whole.CreateFromFile(name)) {
      int16_t l, r;
      whole.GetSample(&l, &r, whole.GetLength() ? whole.GetLength() - 1 : 0);
    }
  }
  {
    const GxString name = WriteFile("f.ogg", data, size);
    GxSoundLoaderOgg ogg;
    if (ogg.Open(name)) Exercise(ogg);
  }
  return 0;
}
