/*
 * Plays one motion of a project shared through the project factory: Open takes a project reference
 * and Close gives it back, SetMotion picks the motion, Evaluate or EvaluateAt rebuild the
 * snapshot, and Draw hands the last snapshot on. The snapshot points into the project's motion, so
 * it is reset whenever the motion or the project changes.
 */
#include "motion/motion_player.h"

GxNcMotionPlayer::~GxNcMotionPlayer() { Close(); }

bool GxNcMotionPlayer::Open(GxStringView path, GxStringView imageSetFolder) {
  Close();
  m_pProject = GxNcProjectFactory::Instance().GetProject(path, imageSetFolder, true);
  // A project that is returned but not loaded stays held until Close.
  return m_pProject && m_pProject->m_Loaded;
}

void GxNcMotionPlayer::Close() {
  m_SnapShot.Reset();
  m_pMotion = nullptr;
  if (m_pProject) GxNcProjectFactory::Instance().Release(m_pProject);
  m_pProject = nullptr;
}

bool GxNcMotionPlayer::SetMotion(GxStringView group, GxStringView motion) {
  m_SnapShot.Reset();
  m_pMotion = nullptr;
  if (!m_pProject) return false;
  if (group.empty()) {
    if (m_pProject->m_MotionGroupList.empty()) return false;
    group = m_pProject->m_MotionGroupList.front()->m_MotionGroupName;
  }
  m_pMotion = FindMotion(m_pProject, group, motion);
  return m_pMotion != nullptr;
}

int32_t GxNcMotionPlayer::WrapTime(int64_t frame) const {
  const int64_t len = GetLoopLength();
  // The remainder is shifted up when it is negative: with a loop of 60 frames, frame 125 gives 5
  // and frame -1 gives 59.
  int64_t t = frame % len;
  if (t < 0) t += len;
  return static_cast<int32_t>(t);
}

void GxNcMotionPlayer::Evaluate(int64_t frame, const GxMatrix& world, const GxFColor& colour) {
  EvaluateAt(WrapTime(frame), world, colour);
}

void GxNcMotionPlayer::EvaluateAt(int32_t time, const GxMatrix& world, const GxFColor& colour) {
  if (!m_pMotion) return;
  m_SnapShot.Create(m_pProject, m_pMotion, time, GxVector4{}, &world, colour, kNestingBudget, m_pListener);
}

void GxNcMotionPlayer::Draw(const GxMatrix& view, float opacity, const GxFColor& colour, const GxFColor& colour2,
                            int32_t blendOverride, uint32_t filterOverride, GxNcDrawHook* hook) const {
  m_SnapShot.Draw(view, opacity, colour, colour2, blendOverride, filterOverride, hook);
}
