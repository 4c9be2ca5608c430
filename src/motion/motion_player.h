// GxNcMotionPlayer: one motion of a shared project, held the way a layer or
// a widget shows it. Open takes a reference to the project (and so to its
// image sets), SetMotion picks a motion by name, Evaluate computes the
// snapshot at a frame and Draw puts it on screen. Sound and event keys reach
// the listener given with SetListener. See docs/motion.md.
#pragma once

#include <cstdint>

#include "motion/nc_snapshot.h"

class GxNcMotionPlayer {
 public:
  GxNcMotionPlayer() = default;
  ~GxNcMotionPlayer();
  GxNcMotionPlayer(const GxNcMotionPlayer&) = delete;
  GxNcMotionPlayer& operator=(const GxNcMotionPlayer&) = delete;

  // The project at path through the project factory, its image sets from
  // imageSetFolder ("gnc/gis/" for the scenario's motions) with their
  // textures. False when the file cannot be read; nothing is shown then.
  bool Open(GxStringView projectPath, GxStringView imageSetFolder);
  // Gives the project back.
  void Close();
  // An empty group name picks the project's first group. False (and nothing
  // shown) when the group or the motion is missing.
  bool SetMotion(GxStringView groupName, GxStringView motionName);
  void SetListener(GxNcKeyListener* listener) { m_pListener = listener; }

  GxNcProjectEx* GetProject() const { return m_pProject; }
  const GxNcMotion* GetMotion() const { return m_pMotion; }
  // The loop length: max(m_EndTime, 1) frames (1 without a motion).
  int32_t GetLoopLength() const { return m_pMotion ? m_pMotion->GetLoopLength() : 1; }
  // The motion's stored total duration in frames (0 without a motion).
  int32_t GetTotalDuration() const { return m_pMotion ? m_pMotion->m_TotalDuration : 0; }
  // A running frame counter as motion time: its remainder by the loop length
  // (never negative), as layers play motions.
  int32_t WrapTime(int64_t frame) const;

  // The snapshot of frame (wrapped into the loop) under the world transform,
  // the colour multiplying every vertex colour.
  void Evaluate(int64_t frame, const GxMatrix& world = GxMatrix{}, const GxFColor& colour = GxFColor{});
  // The same at a motion time that is used as it is (no wrapping).
  void EvaluateAt(int32_t time, const GxMatrix& world = GxMatrix{}, const GxFColor& colour = GxFColor{});
  // Draws the last evaluated snapshot (see GxNcMotionSnapShotEx::Draw).
  void Draw(const GxMatrix& view = GxMatrix{}, float opacity = 1.0f, const GxFColor& colour = GxFColor{},
            const GxFColor& colour2 = GxFColor{0, 0, 0, 0}, int32_t blendOverride = 0, uint32_t filterOverride = 0,
            GxNcDrawHook* hook = nullptr) const;
  const GxNcMotionSnapShotEx& GetSnapShot() const { return m_SnapShot; }

  // Sub-motion levels allowed below the shown motion.
  static constexpr int32_t kNestingBudget = 4;

 private:
  GxNcProjectEx* m_pProject = nullptr;
  const GxNcMotion* m_pMotion = nullptr;
  GxNcKeyListener* m_pListener = nullptr;
  GxNcMotionSnapShotEx m_SnapShot;
};
