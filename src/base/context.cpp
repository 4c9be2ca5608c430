/*
 * Returns the one engine context, built on first use and shared afterwards.
 */
#include "base/context.h"

GxEngineContext& GxContext() {
  static GxEngineContext context;
  return context;
}
