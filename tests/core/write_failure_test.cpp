// Why a file could not be written: the words that the windows and shxtool
// both show, from the error that ended the write and a look at its path.
#include "core/write_failure.h"

#include "archive/unit_tPFFFile.h"
#include "ordinary_user.h"
#include "platform/errors.h"
#include "platform/streams.h"
#include "scratch_file_system.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

using namespace shx;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// Where one write failed: an output folder beside two archives that are open
// as the browser holds them (the entry's own and the other one), and the
// error that ended the write.
struct Scene {
    // Makes the out folder and two one-entry archives and opens both, with own as the entry's
    // archive and both counted as open; a case then changes this state and records the failed path
    // and error.
    Scene() {
        fs::create_directory(out);
        PffWriter().Add("A.TXT", "a").WriteTo(ownPath);
        PffWriter().Add("HILLS.TRN", "hills").WriteTo(otherPath);
        own.Open(ownPath.string());
        other.Open(otherPath.string());
        from.OwnArchive = &own;
        from.OpenArchives = {&own, &other};
    }
    // The write of out/name ended with error.
    template <typename Error> void Fail(const std::string& name, const Error& error) {
        // Keeps the error as an exception_ptr so that ReasonFor can rethrow it and catch it as
        // std::exception with its own type intact.
        path = (out / name).string();
        this->error = std::make_exception_ptr(error);
    }
    // The same for a file anywhere.
    template <typename Error> void FailAt(const fs::path& file, const Error& error) {
        path = file.string();
        this->error = std::make_exception_ptr(error);
    }
    std::string OutFile(const std::string& name) const { return (out / name).string(); }

    TempDir dir;
    fs::path out = dir.Path() / "out";
    fs::path ownPath = dir.Path() / "SHvg.PFF";
    fs::path otherPath = dir.Path() / "TERRAINS.PFF";
    tPFFFile own, other;
    WrittenFrom from;
    std::string path;
    std::exception_ptr error;
    bool asOrdinaryUser = false; // judged as a user who meets the permissions
    std::string skip;            // why the case cannot be made here
    std::unique_ptr<TFileStream> holder;
    std::unique_ptr<ScratchFileSystem> mounted; // gone before the folder it covers
};

// Rethrows the stored error so that WriteFailureReason gets a std::exception reference to the real
// error type, together with the path and the archive context.
std::string ReasonFor(const Scene& scene) {
    try {
        std::rethrow_exception(scene.error);
    } catch (const std::exception& error) {
        return WriteFailureReason(scene.path, error, scene.from);
    }
}

// arrange builds the case on a fresh Scene; reason is the exact text expected.
struct ReasonCase {
    const char* title;
    void (*arrange)(Scene&);
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.title;
}

class WriteFailureReasons : public ::testing::TestWithParam<ReasonCase> {};

// The case is arranged first, with the test's own rights, so it can change modes or mount; only
// after that, if asked, is the reason judged as an ordinary user, for whom permission bits apply.
// A case that cannot be built here is skipped, not failed.
TEST_P(WriteFailureReasons, NameTheCause) {
    Scene scene;
    GetParam().arrange(scene);
    if (!scene.skip.empty())
        GTEST_SKIP() << scene.skip;
    std::optional<ScopedOrdinaryUser> user;
    if (scene.asOrdinaryUser) {
        user.emplace();
        if (!user->Active())
            GTEST_SKIP() << "cannot act as an ordinary user here";
    }
    EXPECT_EQ(ReasonFor(scene), GetParam().reason);
}

// Read and enter for everyone, with no write bit; cases add owner_write back to the temporary
// folder and leave out without it.
constexpr auto Readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

// An error that carries an errno gives the system's standard text, except EPERM, which reads as
// Permission denied like EACCES.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailureReasons,
    ::testing::Values(
        ReasonCase{"ADiskThatIsFull", [](Scene& s) { s.Fail("A.TXT", EWriteError(ENOSPC)); },
                   "No space left on device"},
        ReasonCase{"AFileSizeLimit", [](Scene& s) { s.Fail("A.TXT", EWriteError(EFBIG)); },
                   "File too large"},
        ReasonCase{"AFailingDisk", [](Scene& s) { s.Fail("A.TXT", EWriteError(EIO)); },
                   "Input/output error"},
        ReasonCase{"ACallRefusedForWantOfPermission",
                   [](Scene& s) { s.Fail("A.TXT", EFCreateError(s.OutFile("A.TXT"), EACCES)); },
                   "Permission denied"},
        ReasonCase{"ACallNotPermittedReadsAsNoPermission",
                   [](Scene& s) { s.Fail("A.TXT", EFCreateError(s.OutFile("A.TXT"), EPERM)); },
                   "Permission denied"},
        ReasonCase{"ACallRefusedByAReadOnlyFileSystem",
                   [](Scene& s) { s.Fail("A.TXT", EFCreateError(s.OutFile("A.TXT"), EROFS)); },
                   "Read-only file system"},
        ReasonCase{"AFileThatCannotBeOpened",
                   [](Scene& s) { s.Fail("A.TXT", EFOpenError("Cannot open file", EMFILE)); },
                   "Too many open files"},
        ReasonCase{"AFolderOfThatName",
                   [](Scene& s) {
                       // A real folder at the path, together with EISDIR, gives the program's own
                       // words instead of the system text.
                       fs::create_directory(s.out / "A.TXT");
                       s.Fail("A.TXT", EFCreateError(s.OutFile("A.TXT"), EISDIR));
                   },
                   "a folder of that name is in the way"},
        ReasonCase{"AFolderThatIsGone",
                   [](Scene& s) {
                       // The folder gone was never made, so ENOENT reads as a folder that no
                       // longer exists.
                       s.FailAt(s.out / "gone" / "A.TXT",
                                EFCreateError((s.out / "gone" / "A.TXT").string(), ENOENT));
                   },
                   "the folder does not exist any more"},
        ReasonCase{"AFolderWithoutWritePermission",
                   [](Scene& s) {
                       // This error carries no errno, so the reason comes from looking at the
                       // path: out has no write bit for an ordinary user.
                       SetMode(s.dir.Path(), Readable | fs::perms::owner_write);
                       SetMode(s.out, Readable);
                       s.asOrdinaryUser = true;
                       s.Fail("A.TXT", EFCreateError(s.OutFile("A.TXT")));
                   },
                   "no permission to write in the folder"},
        ReasonCase{"AFolderInsideOneThatMayNotBeEntered",
                   [](Scene& s) {
                       // out allows only its owner, so an ordinary user cannot enter it to reach
                       // inner; that also reads as no permission to write in the folder.
                       SetMode(s.dir.Path(), Readable | fs::perms::owner_write);
                       fs::create_directory(s.out / "inner");
                       SetMode(s.out, fs::perms::owner_all);
                       s.asOrdinaryUser = true;
                       s.FailAt(s.out / "inner" / "A.TXT",
                                EFCreateError((s.out / "inner" / "A.TXT").string()));
                   },
                   "no permission to write in the folder"},
        ReasonCase{"AFolderOnAReadOnlyFileSystem",
                   [](Scene& s) {
                       // Mounts a 64 KiB file system read-only over out; without the rights to
                       // mount, the case is skipped.
                       s.mounted = std::make_unique<ScratchFileSystem>(
                           s.out, 64 << 10, ScratchFileSystem::Access::ReadOnly);
                       if (!s.mounted->Mounted())
                           s.skip = "no file system can be mounted here (it needs root)";
                       s.Fail("A.TXT", EFCreateError(s.OutFile("A.TXT")));
                   },
                   "the folder lies on a read-only file system"},
        ReasonCase{"AFileAnotherOpenerHolds",
                   [](Scene& s) {
                       // An exclusive open kept in holder makes the EWOULDBLOCK real; the next
                       // case gives the same error with no holder and expects the same words, so
                       // the reason does not depend on the hold lasting.
                       WriteFileBytes(s.out / "A.TXT", "held");
                       s.holder = TFileStream::OpenExclusive(s.OutFile("A.TXT"));
                       s.Fail("A.TXT", EFCreateError(s.OutFile("A.TXT"), EWOULDBLOCK));
                   },
                   "another program has the file open"},
        ReasonCase{
            "AHoldThatEndedSinceTheWrite",
            [](Scene& s) { s.Fail("A.TXT", EFCreateError(s.OutFile("A.TXT"), EWOULDBLOCK)); },
            "another program has the file open"},
        ReasonCase{
            "TheEntrysOwnArchive",
            [](Scene& s) { s.FailAt(s.ownPath, EFCreateError(s.ownPath.string(), EWOULDBLOCK)); },
            "an entry may not be written over its own archive"},
        ReasonCase{"TheEntrysOwnArchiveByAnotherName",
                   [](Scene& s) {
                       // A hard link gives the own archive a second name in another folder and
                       // case, and it is still found as the entry's own, so the match is on the
                       // file and not on the spelling of its path.
                       fs::create_hard_link(s.ownPath, s.out / "shvg.pff");
                       s.Fail("shvg.pff", EFCreateError(s.OutFile("shvg.pff"), EWOULDBLOCK));
                   },
                   "an entry may not be written over its own archive"},
        ReasonCase{"AnotherArchiveThisProgramHasOpen",
                   [](Scene& s) {
                       // The other open archive, not the entry's own, gets the wording for any
                       // archive the program has open.
                       s.FailAt(s.otherPath, EFCreateError(s.otherPath.string(), EWOULDBLOCK));
                   },
                   "it is an archive that this program has open"},
        ReasonCase{"AClosedArchiveIsNoLongerNamed",
                   [](Scene& s) {
                       // Once closed, the archive is no longer named, and the system's text for
                       // EACCES is used.
                       s.other.Close();
                       s.FailAt(s.otherPath, EFCreateError(s.otherPath.string(), EACCES));
                   },
                   "Permission denied"},
        ReasonCase{"ASoundBesideTheArchiveItComesFrom",
                   [](Scene& s) {
                       // With no own archive, as for a sound taken from a collection, even own's
                       // path counts only as an open archive.
                       s.from.OwnArchive = nullptr;
                       s.FailAt(s.ownPath, EFCreateError(s.ownPath.string(), EWOULDBLOCK));
                   },
                   "it is an archive that this program has open"},
        ReasonCase{"AnEntryPastTheEndOfTheArchive", [](Scene& s) { s.Fail("A.TXT", EReadError()); },
                   "its bytes run past the end of the archive"},
        ReasonCase{"ASoundPastTheEndOfTheCollection",
                   [](Scene& s) {
                       // Container supplies the last words of a read-error reason; left as the
                       // Scene has it, they read the archive.
                       s.from.Container = "the collection";
                       s.Fail("A.WAV", EReadError());
                   },
                   "its bytes run past the end of the collection"},
        ReasonCase{"AReadThatEndedShortBeforeAnyLookAtThePath",
                   [](Scene& s) {
                       // A read error is answered before the path is looked at, so a folder in the
                       // way does not change the reason.
                       fs::create_directory(s.out / "A.TXT");
                       s.Fail("A.TXT", EReadError());
                   },
                   "its bytes run past the end of the archive"},
        ReasonCase{"AnErrorWithoutTheSystemsWordKeepsItsMessage",
                   [](Scene& s) {
                       // An EStreamError without a system error code gives its own message back
                       // unchanged.
                       s.Fail("A.TXT", EStreamError("cannot sync A.TXT to the disk: "
                                                    "Input/output error"));
                   },
                   "cannot sync A.TXT to the disk: Input/output error"}),
    [](const auto& info) { return std::string(info.param.title); });

// The folder that an extraction or a sound export writes into, made with
// the folders above it; why not, in the same words as a file's failure.
struct FolderCase {
    const char* title;
    // Makes what stands around the folder; gives the folder, relative to
    // the scene's out folder.
    std::string (*arrange)(Scene&);
    const char* reason; // "": made
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.title;
}

class FolderReasons : public ::testing::TestWithParam<FolderCase> {};

// MakeFolders returns an empty string when the folder, with any missing folders above it, is made
// or already there, and otherwise the reason. The ordinary user is dropped before the folder is
// checked, so the check is not blocked by the permissions under test.
TEST_P(FolderReasons, MakeTheFolderOrSayWhyNot) {
    Scene scene;
    const fs::path folder = scene.out / GetParam().arrange(scene);
    if (!scene.skip.empty())
        GTEST_SKIP() << scene.skip;
    std::optional<ScopedOrdinaryUser> user;
    if (scene.asOrdinaryUser) {
        user.emplace();
        if (!user->Active())
            GTEST_SKIP() << "cannot act as an ordinary user here";
    }
    EXPECT_EQ(MakeFolders(folder.string()), GetParam().reason);
    user.reset();
    EXPECT_EQ(fs::is_directory(folder), std::string(GetParam().reason).empty());
}

// A . folder is out itself, already there; a/b/c needs three folders made in turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderReasons,
    ::testing::Values(FolderCase{"AFolderAlreadyThere", [](Scene&) { return std::string("."); },
                                 ""},
                      FolderCase{"MissingFoldersAboveAreMadeToo",
                                 [](Scene&) { return std::string("a/b/c"); }, ""},
                      FolderCase{"AFileOfThatName",
                                 [](Scene& s) {
                                     // A plain file named x where the folder should be gives the
                                     // program's own words.
                                     WriteFileBytes(s.out / "x", "a file");
                                     return std::string("x");
                                 },
                                 "a file of that name is in the way"},
                      FolderCase{"AFileWhereAFolderAboveIsToBe",
                                 [](Scene& s) {
                                     // When the file blocks a folder above the last one, the
                                     // system's text for that error is returned instead.
                                     WriteFileBytes(s.out / "x", "a file");
                                     return std::string("x/y");
                                 },
                                 "Not a directory"},
                      FolderCase{"AFolderWithoutWritePermission",
                                 [](Scene& s) {
                                     // out has no write bit, so an ordinary user cannot make new
                                     // in it.
                                     SetMode(s.dir.Path(), Readable | fs::perms::owner_write);
                                     SetMode(s.out, Readable);
                                     s.asOrdinaryUser = true;
                                     return std::string("new/inner");
                                 },
                                 "no permission to write in the folder"},
                      FolderCase{"AFolderOnAReadOnlyFileSystem",
                                 [](Scene& s) {
                                     // The same read-only mount as in the file cases; new cannot
                                     // be made on it.
                                     s.mounted = std::make_unique<ScratchFileSystem>(
                                         s.out, 64 << 10, ScratchFileSystem::Access::ReadOnly);
                                     if (!s.mounted->Mounted())
                                         s.skip =
                                             "no file system can be mounted here (it needs root)";
                                     return std::string("new");
                                 },
                                 "the folder lies on a read-only file system"}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
