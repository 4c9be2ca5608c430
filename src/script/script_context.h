// The script engine's process-wide record: the engine, the main worker, the
// default built-in set, the function binder and the random generator.
//
// The core creates the objects at start-up with GxScriptEngineCreate, loads
// the code file with GxScriptEngineLoad and releases everything with
// GxScriptEngineRelease (see docs/script-engine.md).
#pragma once

#include <cstdint>
#include <random>

class GxCore;
class GxQorEx;
class GxQorWorkerEx;
class GxQorBuiltinDefault;
class GxQorFunctionBinder;

struct GxScriptContext {
  GxQorEx* m_pQor = nullptr;
  GxQorWorkerEx* m_pMainWorker = nullptr;
  GxQorBuiltinDefault* m_pBuiltinDefault = nullptr;
  GxQorFunctionBinder* m_pFunctionBinder = nullptr;

  // MT19937 (32-bit outputs); unseeded it starts from 5489.
  std::mt19937 m_Random;
  // The span of the last draw and its scaled form (Rand).
  int32_t m_DrawSpan = 0;
  int64_t m_DrawScaled = 0;
  int m_DrawShift = 0;
};

GxScriptContext& GxScript();

// Creates the engine (GxQorEx), the main worker "MAIN_WORKER", the default
// built-ins and the binder (with the 48 default functions registered), and
// seeds the random generator from the clock. Does nothing when they exist.
void GxScriptEngineCreate(GxCore* core);
// Runs the compiler first when autoCompile is set, then loads
// "bincode/qorcode.mwb" (which resets the main worker). True when loaded.
bool GxScriptEngineLoad(bool autoCompile);
// Releases binder, default built-ins, main worker and engine, in that order.
void GxScriptEngineRelease();

// The low 32 bits of the calendar time in seconds plus the millisecond tick.
void GxScriptSeedRandomFromClock();
void GxScriptSeedRandom(uint32_t seed);
// A whole number from lo..hi (either order, both included).
int32_t GxScriptRand(int32_t a, int32_t b);
// A draw of n values (0 .. n-1); n <= 0 gives 0.
int32_t GxScriptDraw(int32_t n);
