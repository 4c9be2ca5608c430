/*
 * Holds the script engine's objects and its random generator in one process-wide context. Create
 * builds the engine, main worker, built-ins and binder, Load compiles and loads code into that
 * engine, and Release deletes them in reverse order of creation, after which Create can build them
 * again. GxScriptRand maps a range onto GxScriptDraw, which caches the scaling of its last span
 * until the next seeding.
 */
#include "script/script_context.h"

#include <ctime>

#include "platform/clock.h"
#include "script/qor.h"
#include "script/qor_binder.h"
#include "script/qor_builtin.h"
#include "script/qor_worker.h"

GxScriptContext& GxScript() {
  static GxScriptContext context;
  return context;
}

void GxScriptEngineCreate(GxCore* core) {
  GxScriptContext& c = GxScript();
  // The engine pointer marks a finished creation, and Release sets it back to null so that a later
  // call rebuilds everything.
  if (c.m_pQor) return;
  c.m_pQor = new GxQorEx;
  c.m_pMainWorker = new GxQorWorkerEx(c.m_pQor, core);
  c.m_pQor->SetMainWorker(c.m_pMainWorker);
  c.m_pBuiltinDefault = new GxQorBuiltinDefault;
  c.m_pFunctionBinder = new GxQorFunctionBinder;
  c.m_pBuiltinDefault->RegisterFunctions(c.m_pFunctionBinder);
  GxScriptSeedRandomFromClock();
}

bool GxScriptEngineLoad(bool autoCompile) {
  GxScriptContext& c = GxScript();
  if (!c.m_pQor) return false;
  if (autoCompile) c.m_pQor->RunScriptCompiler();
  return c.m_pQor->LoadScriptCode();
}

void GxScriptEngineRelease() {
  GxScriptContext& c = GxScript();
  delete c.m_pFunctionBinder;
  c.m_pFunctionBinder = nullptr;
  delete c.m_pBuiltinDefault;
  c.m_pBuiltinDefault = nullptr;
  delete c.m_pMainWorker;
  c.m_pMainWorker = nullptr;
  delete c.m_pQor;
  c.m_pQor = nullptr;
}

void GxScriptSeedRandomFromClock() {
  uint32_t seed = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))) + GxTimeMs();
  GxScriptSeedRandom(seed);
}

void GxScriptSeedRandom(uint32_t seed) {
  GxScriptContext& c = GxScript();
  c.m_Random.seed(seed);
  // Clearing the cached span makes the next draw rescale, because no accepted n is 0.
  c.m_DrawSpan = 0;
  c.m_DrawScaled = 0;
  c.m_DrawShift = 0;
}

int32_t GxScriptDraw(int32_t n) {
  if (n <= 0) return 0;
  GxScriptContext& c = GxScript();
  constexpr int64_t k30 = int64_t{1} << 30;
  constexpr int64_t k31 = int64_t{1} << 31;
  if (n != c.m_DrawSpan) {
    int64_t s = n;
    int k = 0;
    // n is doubled until it exceeds 2^30, so it covers more than half of the 31-bit range; for n =
    // 3 this gives s = 3·2^29 and k = 29.
    if (n <= k30) {
      while (s <= k30) {
        s *= 2;
        ++k;
      }
    }
    c.m_DrawSpan = n;
    c.m_DrawScaled = s;
    c.m_DrawShift = k;
  }
  const int64_t s = c.m_DrawScaled;
  const int k = c.m_DrawShift;
  for (;;) {
    int64_t r = static_cast<int64_t>(c.m_Random() >> 1);
    // s is n·2^k, so a 31-bit value below s maps evenly onto 0..n-1 by the shift.
    if (r < s) return static_cast<int32_t>(r >> k);
    r -= s;
    int64_t chunk = s;
    int j = k;
    // Otherwise the leftover range e is reused in halving chunks of n·2^j; for n = 3, e = 2^29,
    // the first chunk is 3·2^27 (j = 27) and 2^27 remains; once e falls below n, a fresh value is
    // drawn.
    int64_t e = k31 - s;
    while (e >= n) {
      while (chunk > e) {
        chunk >>= 1;
        --j;
      }
      if (r < chunk) return static_cast<int32_t>(r >> j);
      r -= chunk;
      e -= chunk;
    }
  }
}

int32_t GxScriptRand(int32_t a, int32_t b) {
  int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  if (lo == hi) return lo;
  // The span is computed in unsigned arithmetic, so -10..10 gives 21 without signed overflow.
  int32_t n = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u);
  return static_cast<int32_t>(static_cast<uint32_t>(lo) + static_cast<uint32_t>(GxScriptDraw(n)));
}
