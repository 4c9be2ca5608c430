// Sound and movies: music, background voice, sound effects, voices, the
// movie layer, and the waits for their ends.
#include <algorithm>

#include "avg/avg_command.h"
#include "avg/avg_sound.h"
#include "avg/user_data.h"
#include "config/config.h"
#include "content/db_table.h"
#include "content/file.h"
#include "task/task_layer.h"

namespace {

// ASCII case-insensitive compare, used to tell apart the names that share one method.
bool Is(const GxString& name, const char16_t* command) { return GxEqualsNoCaseAscii(name, command); }

// "se" / "vo" are channel 0, "se_2" / "vo_2" channel 2.
int SlotOf(const GxString& name) {
  // Reads only characters 2 and 3, so only two-letter prefixes work. "vo_3" gives 3, while "se_5"
  // and "se" give 0.
  if (name.size() >= 4 && name[2] == u'_' && name[3] >= u'0' && name[3] <= u'3') return name[3] - u'0';
  return 0;
}

GxString FileNameOf(const GxString& path) {
  // Keeps the text after the last slash or backslash. "bgm/a/x.ogg" gives "x.ogg", and a name
  // without one comes back whole.
  const size_t slash = path.find_last_of(u"/\\");
  return slash == GxString::npos ? path : path.substr(slash + 1);
}

}  // namespace

AVG_COMMAND(Bgm) {
  AVG_CALL;
  GxUserData& d = c.Data();
  // Read before the branch because both stopping and playing take the fade.
  const int32_t fade = c.Int32(1, 0);
  if (!c.Given(0)) {
    AvgSound::StopBGM(d, fade);
    return true;
  }
  const GxString path = c.System().GetFolder(kFolderBGM) + c.Str(0);
  // A missing file stops the script only when the configuration says so. Otherwise the command
  // returns true without playing.
  if (!FileExists(path)) {
    if (c.System().IsErrorStopNotFoundBGM()) return c.Fail(u"BGMファイルが見つかりません[%s]", path);
    return true;
  }
  // the loop position: given, else the music room's row of the same file
  uint32_t loop = 0;
  if (c.Given(3)) {
    // A negative loop position is clamped, so -5 becomes 0.
    loop = static_cast<uint32_t>(std::max<int64_t>(0, c.Int(3)));
  } else {
    // Folders and ASCII case are ignored in the lookup, the first matching row wins, and with no
    // match the loop stays 0.
    const GxString file = FileNameOf(c.Str(0));
    const DBBGMMode& rows = c.Tables().bgmMode;
    for (int id = 0; id <= rows.GetHighestID(); ++id) {
      const DBBGMModeRow* row = rows.GetRow(id);
      if (row && !row->m_FileName.empty() && GxEqualsNoCaseAscii(FileNameOf(row->m_FileName), file)) {
        loop = row->m_LoopPosTime;
        break;
      }
    }
  }
  // Argument 4 turns into a flag only when given and nonzero.
  AvgSound::PlayBGM(d, path, c.Int32(2, 0), loop, fade, c.Given(4) && c.Int(4) != 0);
  return true;
}

AVG_COMMAND(Bgv) {
  AVG_CALL;
  GxUserData& d = c.Data();
  const int32_t fade = c.Int32(1, 0);
  if (!c.Given(0)) {
    AvgSound::StopBGV(d, fade);
    return true;
  }
  const GxString path = c.System().GetFolder(kFolderBGV) + c.Str(0);
  if (!FileExists(path)) {
    if (c.System().IsErrorStopNotFoundBGV()) return c.Fail(u"BGVファイルが見つかりません[%s]", path);
    return true;
  }
  // Unlike BGM, the loop position comes only from argument 3 (clamped at 0), with no table lookup.
  AvgSound::PlayBGV(d, path, c.Int32(2, 0), static_cast<uint32_t>(std::max<int64_t>(0, c.Int(3))), fade);
  return true;
}

AVG_COMMAND(Se) {
  AVG_CALL;
  GxUserData& d = c.Data();
  // The channel comes from the command name, so "SE_2" and "SE" drive different channels with the
  // same arguments.
  const int slot = SlotOf(name);
  const int32_t fade = c.Int32(1, 0);
  if (!c.Given(0)) {
    AvgSound::StopSE(d, slot, fade);
    return true;
  }
  const GxString path = c.System().GetFolder(kFolderSE) + c.Str(0);
  if (!FileExists(path)) {
    if (c.System().IsErrorStopNotFoundSE()) return c.Fail(u"SEファイルが見つかりません[%s]", path);
    return true;
  }
  // Argument 2 falls back to 1 here, where BGM and BGV fall back to 0.
  AvgSound::PlaySE(d, slot, path, c.Int32(2, 1), static_cast<uint32_t>(std::max<int64_t>(0, c.Int(3))), fade);
  return true;
}

AVG_COMMAND(Vo) {
  AVG_CALL;
  GxUserData& d = c.Data();
  const int slot = SlotOf(name);
  if (!c.Given(0)) {
    AvgSound::StopVoice(d, slot);
    return true;
  }
  GxString path;
  int32_t row = 0;
  // The character table resolves the scenario's voice name into a path and a row index.
  if (!AvgSound::FindVoiceFile(c.Tables().avgChar, c.Str(0), path, row)) {
    // not found: the previous voice of the channel keeps playing
    if (c.System().IsErrorStopNotFoundVO()) return c.Fail(u"ボイスファイルが見つかりません[%s]", c.Str(0));
    return true;
  }
  const DBAvgCharRow* r = c.Tables().avgChar.GetRow(row);
  // If the row cannot be read, volume ID 0 is passed.
  AvgSound::PlayVoice(d, slot, path, row, r ? r->m_VoiceVolumeID : 0);
  return true;
}

AVG_COMMAND(SoundWa) {
  AVG_CALL;
  GxUserData& d = c.Data();
  c.HideFlag(0);
  const int32_t mask = c.Mask(1);
  // Any name other than BGM.WA and BGV.WA sets the SE hold.
  if (Is(name, u"BGM.WA")) d.m_Hold_EndOfBGM = mask;
  else if (Is(name, u"BGV.WA")) d.m_Hold_EndOfBGV = mask;
  else d.m_Hold_EndOfSE = mask;
  return true;
}

AVG_COMMAND(VoWa) {
  AVG_CALL;
  GxUserData& d = c.Data();
  c.HideFlag(0);
  d.m_Hold_EndOfVoice = c.Mask(1);
  // The voice records are cleared after the hold is set.
  d.ClearVoiceRecords();
  return true;
}

// --- movies ------------------------------------------------------------------------------------------------

AVG_COMMAND(Mv) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  GxTaskLayer* movie = c.Screen()->GetMovieLayer();
  // One duration, from argument 1 or the configured default, serves both clearing and playing.
  const int32_t time = c.Int32(1, c.System().GetDefaultDuration(1));
  if (!c.Given(0)) {
    movie->ClearContent(time);
    return true;
  }
  const GxString path = c.System().GetFolder(kFolderMovies) + c.Str(0);
  if (!FileExists(path)) return c.Fail(u"動画ファイルが見つかりません[%s]", path);
  // A zero-byte file clears the layer just like an omitted name, whereas a missing file fails.
  if (FileSizeOf(path) == 0) {
    movie->ClearContent(time);
    return true;
  }
  // Arguments 2, 3 and 4 fall back to 1024, 768 and 0. Argument 5 is divided by 1000, so 1500
  // becomes 1.5.
  movie->SetContentMovie(path, c.Int32(2, 1024), c.Int32(3, 768), c.Int32(4, 0), static_cast<double>(c.Int(5, 0)) / 1000.0,
                         c.User().GetMovieAttenuation(), true, time);
  return true;
}

AVG_COMMAND(MvWa) {
  AVG_CALL;
  c.HideFlag(0);
  c.Data().m_Hold_EndOfMovie = c.Mask(1);
  return true;
}

AVG_COMMAND(MvAutoStop) {
  AVG_CALL;
  AVG_NEED_SCREEN;
  // Argument 0 falls back to the configured duration of index 0, not the index 1 that MV uses.
  c.Screen()->GetMovieLayer()->SetMovieAutoDisappearTime(c.Int32(0, c.System().GetDefaultDuration(0)));
  return true;
}
