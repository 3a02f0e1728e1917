// The steps the converter flows share: the tag and stem of a worker's conversion, the text and picture output scans.
#pragma once

#include "base/nxstring.h"
#include "companion_clients/converter_run.h"
#include "record/file_info.h"
#include "routes/route.h"

namespace norvex {

// A conversion's names: the tag ("~NX" + kind word + the worker's thread id in eight
// upper-case hex digits) and the stem, the tag's full path in the temporary root.
struct ConversionNames {
    nxstring tag;
    nxstring stem;
};

ConversionNames NameConversion(RouteContext& context, const nxchar* kind);

// Runs "Kavrin.dll" with the switch, the source and destination (either may be null) and the
// temporary root; time-out by the source's size. How the run ended, from the converter's exit
// code (a run ended for its time counts as converted: its outputs are scanned).
ConverterRun TransFileProcess(RouteContext& context, const nxstring* destination, const nxchar* conversion_switch,
                              const nxstring* source);

// The output scan: every file of `folder` matching `pattern`, one level below the file being
// scanned, through the per-file driver in `text_mode`, with page numbers from the names and the
// encrypted mark; 1 when one matched. The outputs are left for the caller to delete.
int ScanOutputFiles(RouteContext& context, CFileInfo& record, const nxstring& folder, const nxstring& pattern,
                    uint32_t text_mode);

// Empties a real folder of the current user without ever following a link or crossing a
// mount, even when an entry is swapped during the delete (platform::DeleteFolderTree); always 1.
int DeleteFolderContents(const nxstring& folder);
// Deletes a working folder with everything in it, never following links or crossing a mount.
void RemoveWorkFolder(const nxstring& folder);

// Scans the text outputs (ScanPageTexts) in `text_mode`, then deletes them; 1 when one matched.
int ScanTextOutputs(RouteContext& context, CFileInfo& record, const ConversionNames& names, uint32_t text_mode);

// The picture step: once the record is not decided yet, scans the picture outputs (tag +
// "IMG*.*") when the Flag allows pictures of converted documents, and deletes them either way;
// 1 when one matched. A decided record leaves its pictures unscanned, and they are deleted too,
// so a later conversion by the same worker never finds them under its own pattern.
int ScanPictureOutputs(RouteContext& context, CFileInfo& record, const ConversionNames& names);

// The page texts of the conversion tagged `tag` in `folder`: the page files (tag + "TXT*.TXT")
// and the pieces of the paged-text file (tag + "TXT_PAGES.NXP"), each piece scanned in the
// place and under the name its own page file would have; 1 when one matched. The outputs are
// left for the caller to delete.
int ScanPageTexts(RouteContext& context, CFileInfo& record, const nxstring& folder, const nxstring& tag,
                  uint32_t text_mode);

// Runs the converter with `conversion_switch` on `source` for `destination`; when it ran, marks
// the record encrypted if the converter says the source is. The converter has ended when it
// returns, so its outputs can be listed at once. False when it could not start or crashed.
bool RunConverter(RouteContext& context, CFileInfo& record, const nxstring& destination,
                  const nxchar* conversion_switch, const nxstring& source);

}  // namespace norvex
