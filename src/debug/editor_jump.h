// Opening a script at a line in the scenario writer's text editor (F11 and
// the debug screen's edit button). The editor is the configured command
// (`TextEditorCommand`), else $VISUAL or $EDITOR with the "+LINE FILE"
// convention, else xdg-open on the file. Every command becomes an argument
// vector that posix_spawnp starts directly: no shell ever reads the setting,
// so a file name or a setting can never run anything but the editor.
// See docs/debug.md.
#pragma once

#include <vector>

#include "base/gxstring.h"

// Splits a command setting into words. Blanks separate words; '...' keeps
// its text as it stands; "..." keeps blanks and takes \" and \\ as a quote
// and a backslash; outside quotes a backslash takes the next character as
// it is. False (and the reason in `error`) for a quote left open.
bool GxSplitCommandWords(GxStringView text, std::vector<GxString>& words, GxString* error = nullptr);

// The argument vector of a configured editor command: the template is split
// into words, then in every word "%line" becomes the line in decimal, "%pos"
// becomes 0 and "%file" the script path (in that order, each search going on
// after what it put in). A placeholder only ever changes the word it stands
// in, so "%file:%line" stays one argument whatever the path holds. A
// template without "%file" gets the path as its last argument. Empty when
// the template has no words or a quote left open (logged).
std::vector<GxString> ExpandEditorCommand(GxStringView commandTemplate, const GxString& scriptPath, int line);

// The default editor's argument vector: the words of $VISUAL (or, when that
// is unset or empty, $EDITOR), then "+LINE" and the path; with neither,
// "xdg-open" and the path (xdg-open cannot take a line).
std::vector<GxString> DefaultEditorCommand(const GxString& scriptPath, int line);

// Starts the program of argv[0] (looked up in PATH) with the arguments,
// the engine's environment and working folder, and does not wait. False,
// with an error line naming the program, when it could not be started.
bool RunCommandLine(const std::vector<GxString>& argv);

// The default editor on the script, only when the file exists (a missing
// file is logged).
bool OpenScriptInEditor(const GxString& scriptPath, int line);

// The whole jump: the configured command when it is not blank, otherwise
// OpenScriptInEditor. The line is 1-based.
bool GxOpenScriptLine(GxStringView editorCommand, const GxString& scriptPath, int line);

// The file of a script in the scripts folder: the script name as a path
// below the folder, as it stands or with ".qor" added, found without regard
// to letter case (as the file layer finds game files). When no such file
// exists, the folder joined with the name.
GxString GxScriptSourcePath(const GxString& scriptsFolder, const GxString& scriptName);
