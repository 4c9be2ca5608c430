// Arbitrary message text through the layout engine. The first byte holds
// switches (automatic click wait, read, kinsoku off, no automatic newline,
// instant text, narrow region, letter margin); the rest is the text in
// UTF-8. Checked: the process position stays inside the text, the letters
// never outnumber the characters, clicks always finish the message, and a
// message saved and loaded half-way goes on exactly like the original.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/log.h"
#include "content/content.h"
#include "ui/message_layout.h"

namespace {

// Set up once, outside the per-input work.
struct Fixture {
  GxTextSettings normal, instant;
  Fixture() {
    SetSuppressSlightErrors(true);
    instant.m_TextWaitTime = 0;
    instant.m_TextLongWaitTime = 7;
  }
};
const Fixture& Fix() {
  static const Fixture f;
  return f;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckInvariants(const GxTextLayout& m) {
  Check(m.GetProcessPos() >= 0 && m.GetProcessPos() <= m.GetTextLength());
  Check(m.GetShownCount() <= m.GetTextLength());
  Check(m.GetRemaining() == m.GetTextLength() - m.GetProcessPos());
}

std::string Save(const GxMessageLayout& m) {
  char* mem = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&mem, &size);
  if (!fp) return std::string();
  {
    GxContentBinaryWriter w(fp);
    w.WriteHeader("BMSGFUZZ", 1);
    Check(m.Save(w));
  }
  std::fclose(fp);
  std::string bytes(mem, size);
  std::free(mem);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const Fixture& fx = Fix();
  const uint8_t sw = data[0];
  const GxString text = GxUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const GxTextSettings* settings = (sw & 0x10) ? &fx.instant : &fx.normal;

  GxMessageLayout a(settings);
  if (sw & 0x20) a.SetTextRegion(0, 0, 60, 40);
  if (sw & 0x40) a.SetLetterMargin(-30);
  if (sw & 0x80) a.SetTextFont(5);
  a.SetMessage(text, sw & 1, sw & 2, sw & 4, sw & 8);
  CheckInvariants(a);

  // frame by frame, a save and load half-way, both going on in step
  std::unique_ptr<GxMessageLayout> b;
  for (int frame = 0; frame < 64; ++frame) {
    const bool sa = a.Update(16667 + frame * 997);
    CheckInvariants(a);
    if (b) {
      Check(b->Update(16667 + frame * 997) == sa);
      Check(b->GetLetters() == a.GetLetters());
      Check(b->GetProcessPos() == a.GetProcessPos());
    }
    if (frame == 8) {
      const std::string bytes = Save(a);
      GxContentBinaryReader r(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                              false);
      uint32_t version = 0;
      b = std::make_unique<GxMessageLayout>(settings);
      Check(r.ReadHeader("BMSGFUZZ", version) && b->Load(r));
      Check(b->GetLetters() == a.GetLetters());
      Check(b->GetRubies() == a.GetRubies());
      // a truncated copy is refused or taken, never a crash
      GxContentBinaryReader cut(reinterpret_cast<const uint8_t*>(bytes.data()),
                                static_cast<uint32_t>(bytes.size() / 2), false);
      GxMessageLayout c(settings);
      if (cut.ReadHeader("BMSGFUZZ", version)) c.Load(cut);
      CheckInvariants(c);
      c.ShowAll(true, false);
      CheckInvariants(c);
    }
    if (frame % 16 == 15) {
      const bool fa = a.Advance();
      if (b) Check(b->Advance() == fa);
    }
  }
  // clicks finish every message: each one either completes up to a click
  // wait or ends one, so the count is bounded by the text
  bool finished = false;
  for (int32_t i = 0; i <= a.GetTextLength() + 2 && !finished; ++i) {
    finished = a.Advance();
    CheckInvariants(a);
  }
  Check(finished);

  GxTextWindowLayout t(settings);
  t.SetMessage(text, sw & 4, sw & 8);
  CheckInvariants(t);
  Check(t.GetRemaining() == 0);
  return 0;
}
