// Starting the two generations of the OCR companion "Pylith.dll" and asking whether one runs.
#pragma once

#include "base/nxstring.h"
#include "platform/process.h"

namespace norvex {

// One supervised run of "res/Pylith.dll" below `folder` on the bitmap (time-out 20 s): 1 whenever
// the program was found (a run that timed out or crashed included), 0 when an argument is empty
// ("Invalid Parameter!") or the program is missing.
// `children`, when given, is told of the run (platform::ChildWatcher).
int TransHwOcr6TextW(const nxstring& bitmap_path, const nxstring& folder, platform::ChildWatcher* children = nullptr);

// Starts "res8/Pylith.dll" below `folder` detached, without arguments: 1 when the program file
// exists (also when the start failed, which is logged), 0 after "IsFileExistsW Failed" otherwise.
// `children`, when given, is told of the started program.
int StartupOcr8Process(const nxstring& folder, platform::ChildWatcher* children = nullptr);

// 1 when a process named "Pylith.dll" (letter case ignored) runs, whatever its folder.
int IsOcrProcessRunning();

// 1 when `path` is not empty and names an existing file that is not a folder.
int IsFileExistsW(const nxstring& path);

}  // namespace norvex
