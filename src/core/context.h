// The engine-wide context: what many parts of the engine reach without a
// core pointer.
#pragma once

class GxCore;
class GxQorEx;
class GxQorWorkerEx;
class GxQorBuiltinDefault;
class GxQorFunctionBinder;

struct GxEngineContext {
  GxCore* m_pCore = nullptr;
  int m_BgmRestraint = 100;  // percent; 100 = music not restrained
  GxQorEx* m_pQor = nullptr;
  GxQorWorkerEx* m_pMainWorker = nullptr;
  GxQorBuiltinDefault* m_pBuiltinDefault = nullptr;
  GxQorFunctionBinder* m_pFunctionBinder = nullptr;
  bool m_Capturing = false;
};

GxEngineContext& GxContext();
