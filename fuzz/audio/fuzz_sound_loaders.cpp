// Feeds arbitrary bytes to the WAVE parser and, through the decoder's
// callbacks over the file layer, to the Ogg Vorbis loader; then reads and
// seeks what opened.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sound_loader.h"
#include "base/log.h"

namespace {

// The inputs are written to files (the loaders read through the file
// layer): in memory (/dev/shm) where there is one, since rewriting a file on
// a disk file system flushes it each time and costs more than the input.
const std::string& Folder() {
  static const std::string* dir = [] {
    struct stat st;
    const char* base = (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) ? "/dev/shm" : "/tmp";
    auto* d = new std::string(std::string(base) + "/tess_fuzz_audio_" + std::to_string(getpid()));  // kept to the end
    mkdir(d->c_str(), 0700);
    std::atexit([] {
      for (const char* f : {"/f.wav", "/f.ogg"}) std::remove((Folder() + f).c_str());
      ::rmdir(Folder().c_str());
    });
    SetSuppressSlightErrors(true);
    return d;
  }();
  return *dir;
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
