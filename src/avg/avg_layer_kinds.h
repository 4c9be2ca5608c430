// The layer contents of the motion subsystem: a motion of a motion project
// (type 1) and one picture of a packed image set (type 2). The adventure
// layer registers both with the task system's content-kind seam at start-up
// (the characters' SP.LNC shows motions). See docs/avg.md.
#pragma once

// Registers the two kinds (again: harmless).
void AvgRegisterLayerContentKinds();
