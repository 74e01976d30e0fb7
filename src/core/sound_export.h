// Writing the sounds of a collection as WAVE files, NAME.wav each, into a
// folder: for the viewer's export commands and the command-line program.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "core/extraction.h"
#include "formats/unit_PWFfile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shx {

struct SoundExportRefusal {
    uint32_t Index = 0;    // the sound's number in the collection, from 1
    std::string SoundName; // as stored (ANSI bytes)
    std::string Reason;
    std::string Path; // for a file that could not be written: that file
};

struct SoundExportResult {
    std::vector<std::string> Written; // paths of the files written, in the order written
    std::vector<SoundExportRefusal> Refused;
    // With a failure hook: the files that could not be written, and the
    // sounds left when the hook stopped the export.
    std::vector<SoundExportRefusal> Failed;
    std::vector<uint32_t> NotReached;
    // With an OnExisting hook: the sounds whose files were there and stayed,
    // and how many of Written the hook gave another name.
    std::vector<uint32_t> Kept;
    size_t Renamed = 0;
    uint64_t Bytes = 0; // written in all
};

// Asked when a sound's file cannot be written (Reason says why, as
// WriteFailureReason does, Path the file): true goes on with the next sound,
// false stops.
using SoundExportFailureHook = std::function<bool(const SoundExportRefusal& failed)>;

struct SoundExportHooks {
    // Without it a file that cannot be written raises (see ExportSounds).
    SoundExportFailureHook OnFailure;
    // Asked before a sound is written when its path already names a file (or
    // anything else): Keep leaves that file and puts the sound in Kept,
    // Replace writes over it. The hook may first point path at another file
    // (a new name for this one); a path that names a file too is asked about
    // again. Without it every existing file is replaced.
    std::function<ExistingFileAnswer(std::string& path)> OnExisting;
};

// The file names of the sounds when exported: NAME.wav, where NAME is
// the sound's name in UTF-8; a sound whose name (ASCII case and trailing blanks
// aside) repeats an earlier sound's name gets NAME_2.wav, NAME_3.wav and so on,
// counted over the whole collection. Empty when the stored name is not a plain
// file name (IsPlainFileName).
// Slot N holds sound N's file name; slot 0 is unused.
std::vector<std::string> SoundFileNames(const tPWFFile& Collection);

// Writes each chosen sound (numbers from 1, in the order given) from its own
// table record into Folder: exactly the sound's bytes, a complete file or
// none, replacing a file of that name. Sounds with names that are not plain
// file names, and numbers outside the table, are refused and reported; the
// others are written. Raises EFCreateError when a file cannot be created and
// EReadError when a sound's bytes run past the end of the collection; files
// written before stay.
SoundExportResult ExportSounds(const tPWFFile& Collection, const std::vector<uint32_t>& Indices,
                               const std::string& Folder);
// The same, except that a file that cannot be written raises nothing: it is
// put in Failed and OnFailure decides whether the export goes on.
// OpenArchives are those the program holds open (the collection's among
// them): a failed file that is one of them is named so.
SoundExportResult ExportSounds(const tPWFFile& Collection, const std::vector<uint32_t>& Indices,
                               const std::string& Folder, const SoundExportFailureHook& OnFailure,
                               const std::vector<const tBASEPFFFile*>& OpenArchives = {});
// The same with both hooks: a file that is already there is asked about.
SoundExportResult ExportSounds(const tPWFFile& Collection, const std::vector<uint32_t>& Indices,
                               const std::string& Folder, const SoundExportHooks& Hooks,
                               const std::vector<const tBASEPFFFile*>& OpenArchives = {});

} // namespace shx
