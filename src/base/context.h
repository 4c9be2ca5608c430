// The engine-wide context: what many parts of the engine reach without a
// core pointer. The script objects (engine, main worker, default built-ins,
// function binder) have their own record, GxScript() in
// script/script_context.h.
#pragma once

class GxCore;

struct GxEngineContext {
  GxCore* m_pCore = nullptr;
  int m_BgmRestraint = 100;  // percent; 100 = music not restrained
  bool m_Capturing = false;
};

GxEngineContext& GxContext();
