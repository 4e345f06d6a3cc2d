// Tests of the Windows log layer that need Win32 calls to see or make their case: the access
// list a log's file is made with, a final name that another program holds open, and another
// program (log_peer, built beside this test) at a log's file while the log moves it.

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "LogOs.h"
#include "LogOsSeams.h"
#include "LogOsSystem.h"
#include "ScratchTest.h"

namespace fs = std::filesystem;

namespace {

using NScratch::ReadFile;
using NScratch::WriteFile;

class CLayerTest : public CScratchTest {};

// The process's user, as its token names it.
std::vector<unsigned char> CurrentUser() {
  HANDLE token = nullptr;
  std::vector<unsigned char> user;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
    return user;
  }
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  user.resize(size);
  if (size == 0 || GetTokenInformation(token, TokenUser, user.data(), size, &size) == 0) {
    user.clear();
  }
  CloseHandle(token);
  return user;
}

TEST_F(CLayerTest, FileIsMadeWithAnAccessListOfItsOwnerAloneNotTakenFromTheFolder) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(Path("new.log"), handle));
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      GetNamedSecurityInfoA(Path("new.log").c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &acl, nullptr, &descriptor),
      static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_NE(GetSecurityDescriptorControl(descriptor, &control, &revision), 0);
  ASSERT_NE(acl, nullptr);
  ACL_SIZE_INFORMATION size{};
  ASSERT_NE(GetAclInformation(acl, &size, sizeof size, AclSizeInformation), 0);
  // Wine keeps no access list a file is made with where the file system cannot store it: it
  // answers one of its own making, the system account's entry first, none inherited, never
  // protected. (Entries inherited from the folder would be marked as inherited.)
  void* first = nullptr;
  const bool bMadeUp =
      (control & SE_DACL_PROTECTED) == 0 && size.AceCount == 2 && GetAce(acl, 0, &first) != 0 &&
      (static_cast<ACE_HEADER*>(first)->AceFlags & INHERITED_ACE) == 0 &&
      IsWellKnownSid(&static_cast<ACCESS_ALLOWED_ACE*>(first)->SidStart, WinLocalSystemSid) != 0;
  if (bMadeUp) {
    LocalFree(descriptor);
    NLogOs::CloseFile(handle);
    GTEST_SKIP() << "the system does not keep the access list a file is made with";
  }
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the folder's entries may be inherited";
  ASSERT_EQ(size.AceCount, 1u);
  void* entry = nullptr;
  ASSERT_NE(GetAce(acl, 0, &entry), 0);
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(allowed->Header.AceFlags & INHERITED_ACE, 0);
  std::vector<unsigned char> user = CurrentUser();
  ASSERT_FALSE(user.empty());
  EXPECT_NE(EqualSid(const_cast<DWORD*>(&allowed->SidStart),
                     reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid),
            0);
  LocalFree(descriptor);
  NLogOs::CloseFile(handle);
}

TEST_F(CLayerTest, FinalNameThatAnotherProgramHoldsOpenIsRefusedWithTheSystemsWords) {
  WriteFile(Path("zorv.log"), "theirs");
  // Held as most programs hold a file they write: sharing reading and writing, not deleting.
  HANDLE held = CreateFileA(Path("zorv.log").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(Path("mine.log"), handle));
  for (bool bCopy : {false, true}) {
    SCOPED_TRACE(bCopy ? "later move" : "first move");
    NLogOs::TFileHandle copy = NLogOs::kNoFile;
    const NLogOs::CFileResult placed =
        bCopy ? NLogOs::CopyLogFile(handle, Path("zorv.log"), copy)
              : NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("zorv.log"));
    EXPECT_EQ(placed.m_Code, NLogOs::CFileResult::eHeldOpen) << placed.m_Reason;
    const std::string words = NLogOs::MakeResult(NLogOs::CFileResult::eHeldOpen).m_Reason;
    EXPECT_EQ(placed.m_Reason.rfind(words + ": ", 0), 0u) << placed.m_Reason;
    EXPECT_GT(placed.m_Reason.size(), words.size() + 2) << "the system's words are missing";
    EXPECT_NE(handle, NLogOs::kNoFile);
  }
  EXPECT_EQ(ReadFile(Path("zorv.log")), "theirs");
  CloseHandle(held);
  NLogOs::CloseFile(handle);
}

// Whether the program runs under Wine, whose ntdll exports a function of its own.
bool IsWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(CLayerTest, OnePlacementLockForEachDirectoryEntryWhateverItsSpelling) {
  // Another spelling of the same entry: the long-name prefix, the final name in capitals.
  std::string other = "\\\\?\\" + Path("ZORV.LOG");
  std::replace(other.begin(), other.end(), '/', '\\');
  const std::string spellings[] = {Path("zorv.log"), other};
  for (const std::string& held : spellings) {
    SCOPED_TRACE("held as " + held);
    std::mutex mutex;
    std::condition_variable changed;
    bool bTaken = false;
    bool bDone = false;
    NLogOs::NSystem::TError heldError = 1;
    // Another host's move holds it, on a thread of its own (a mutex is its thread's).
    std::thread holder([&] {
      NLogOs::NSystem::CPlacementLock lock;
      heldError = lock.Try(held);
      std::unique_lock<std::mutex> guard(mutex);
      bTaken = true;
      changed.notify_all();
      changed.wait(guard, [&] { return bDone; });
    });
    {
      std::unique_lock<std::mutex> guard(mutex);
      changed.wait(guard, [&] { return bTaken; });
    }
    ASSERT_EQ(heldError, 0u);
    for (const std::string& tried : spellings) {
      NLogOs::NSystem::CPlacementLock lock;
      EXPECT_EQ(NLogOs::NSystem::KindOf(lock.Try(tried)), NLogOs::NSystem::TErrorKind::eLocked)
          << tried;
    }
    // Another entry of the directory has a lock of its own.
    NLogOs::NSystem::CPlacementLock beside;
    EXPECT_EQ(beside.Try(Path("zorvdbg.log")), 0u);
    {
      std::lock_guard<std::mutex> guard(mutex);
      bDone = true;
    }
    changed.notify_all();
    holder.join();
  }
}

TEST_F(CLayerTest, CopyCutShortByACrashLeavesNothingBehind) {
  // The test runs itself again as a child process that copies a log of several blocks and dies
  // after the first one, its copy open; then the directory holds neither the final name nor a
  // copy under way.
  const char* const kDirectoryVariable = "LOG_COPY_CRASH_DIRECTORY";
  char childDirectory[MAX_PATH] = "";
  if (GetEnvironmentVariableA(kDirectoryVariable, childDirectory, sizeof childDirectory) > 0) {
    const std::string directory = childDirectory;
    std::error_code ignored;
    fs::remove_all(m_Dir, ignored);  // the child's own, which it would not live to remove
    NLogOs::TFileHandle handle = NLogOs::kNoFile;
    ASSERT_TRUE(NLogOs::CreateLogFile(directory + "\\mine.log", handle));
    const std::string text(300000, 'x');
    std::string reason;
    ASSERT_EQ(NLogOs::WriteToFile(handle, text.data(), text.size(), reason), text.size());
    NLogOs::NSeams::g_AfterCopyBlock = [](unsigned long long) {
      TerminateProcess(GetCurrentProcess(), 9);
    };
    NLogOs::TFileHandle copy = NLogOs::kNoFile;
    NLogOs::CopyLogFile(handle, directory + "\\zorv.log", copy);
    FAIL() << "the copy ended";
  }
  char program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
  std::string directory = m_Dir.string();
  std::replace(directory.begin(), directory.end(), '/', '\\');
  std::string command = std::string("\"") + program +
                        "\" --gtest_filter=CLayerTest.CopyCutShortByACrashLeavesNothingBehind";
  ASSERT_NE(SetEnvironmentVariableA(kDirectoryVariable, directory.c_str()), 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableA(kDirectoryVariable, nullptr);
  ASSERT_NE(started, 0);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  EXPECT_EQ(code, 9u) << "the child did not die in the middle of its copy";
  EXPECT_TRUE(fs::exists(Path("mine.log")));
  for (const auto& entry : fs::directory_iterator(m_Dir)) {
    EXPECT_EQ(entry.path().filename().string().rfind("zorv.log", 0), std::string::npos)
        << entry.path().string() << " stayed behind";
  }
}

TEST_F(CLayerTest, LongNamePrefixIsKeptExactlyAsGiven) {
  // What follows the prefix is the file system's own: a trailing dot is part of the name.
  std::string directory = Path("both");
  std::replace(directory.begin(), directory.end(), '/', '\\');
  for (const std::string& name :
       {"\\\\?\\" + directory + ".", "\\\\?\\" + directory + ".\\zorv.log"}) {
    EXPECT_EQ(NLogOs::MakeAbsoluteName(name), name);
  }
}

TEST_F(CLayerTest, WineOpensNothingAgainThroughAHandleWhoseFileWasRenamedThroughIt) {
  // Why the layer opens a renamed log's file again by its new name, checked by identity, where
  // the system will not open it again through its handle.
  if (!IsWine()) {
    GTEST_SKIP() << "Windows itself opens the file again through the handle";
  }
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileA(Path("a.log").c_str(), GENERIC_READ | FILE_APPEND_DATA, share, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE deleting = ReOpenFile(file, DELETE | SYNCHRONIZE, share, 0);
  ASSERT_NE(deleting, INVALID_HANDLE_VALUE);
  // Renamed through the handle as the layer renames.
  const std::string narrow = Path("b.log");
  const std::wstring to(narrow.begin(), narrow.end());
  std::vector<unsigned char> space(sizeof(FILE_RENAME_INFO) + (to.size() + 1) * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(space.data());
  info->ReplaceIfExists = FALSE;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(WCHAR));
  std::copy(to.begin(), to.end(), info->FileName);
  ASSERT_NE(
      SetFileInformationByHandle(deleting, FileRenameInfo, info, static_cast<DWORD>(space.size())),
      0);
  CloseHandle(deleting);
  HANDLE again = ReOpenFile(file, GENERIC_READ, share, 0);
  EXPECT_EQ(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  if (again != INVALID_HANDLE_VALUE) {
    CloseHandle(again);
  }
  CloseHandle(file);
  // The layer's own rename and removal of a file renamed so still work.
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(Path("c.log"), handle));
  ASSERT_TRUE(NLogOs::PlaceLogFile(handle, Path("c.log"), Path("d.log")));
  ASSERT_TRUE(NLogOs::PlaceLogFile(handle, Path("d.log"), Path("e.log")));
  EXPECT_FALSE(DeleteFileA(Path("e.log").c_str())) << "another program deleted a live log";
  EXPECT_TRUE(NLogOs::RemoveLogFile(handle, Path("e.log")));
  NLogOs::CloseFile(handle);
  EXPECT_EQ(GetFileAttributesA(Path("e.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(CLayerTest, MoveIntoWhatIsNoDirectoryFailsWithTheSystemsReasonNotAnUnsureLiveLog) {
  // Each a name whose directory part is no directory the log could be placed in.
  std::string directory = m_Dir.string();
  std::replace(directory.begin(), directory.end(), '/', '\\');
  WriteFile(Path("file"), "not a directory\n");
  fs::create_directory(Path("dir"));
  const std::string cases[] = {
      directory + "\\file\\zorv.log",  // a file
      "NUL\\zorv.log",                 // devices
      "COM1\\zorv.log",
      directory + "\\dir:stream\\zorv.log",                    // a stream of a directory
      "\\\\nohost.invalid\\share\\zorv.log",                   // a share on no host
      directory + "\\" + std::string(300, 'd') + "\\zorv.log"  // a name too long
  };
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(Path("mine.log"), handle));
  for (const std::string& target : cases) {
    for (const bool bCopy : {false, true}) {
      SCOPED_TRACE((bCopy ? "later move to " : "first move to ") + target);
      NLogOs::TFileHandle copy = NLogOs::kNoFile;
      const NLogOs::CFileResult moved =
          bCopy ? NLogOs::CopyLogFile(handle, target, copy)
                : NLogOs::PlaceLogFile(handle, Path("mine.log"), target);
      EXPECT_EQ(moved.m_Code, NLogOs::CFileResult::eFailed) << moved.m_Reason;
      EXPECT_EQ(moved.m_Reason.find("live log"), std::string::npos) << moved.m_Reason;
      EXPECT_FALSE(moved.m_Reason.empty());
      EXPECT_TRUE(fs::exists(Path("mine.log")));
      if (moved) {
        NLogOs::CloseFile(copy);
      }
    }
  }
  EXPECT_EQ(ReadFile(Path("file")), "not a directory\n");
  EXPECT_TRUE(fs::is_empty(Path("dir")));
  NLogOs::CloseFile(handle);
}

// Runs the peer program (built beside this test) with `arguments`; its exit code: 0 done,
// 1 refused by the system.
DWORD RunPeer(const std::string& arguments) {
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  std::string peer(program, length);
  peer = peer.substr(0, peer.find_last_of("\\/") + 1) + "log_peer.exe";
  std::string command = "\"" + peer + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &child) == 0) {
    ADD_FAILURE() << "cannot start " << command;
    return 2;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return code;
}

// What the peer does to the file a move is about to rename, and the exit code it got.
std::string g_PeerAction;
std::string g_PeerFile;
DWORD g_PeerExit = 0;

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

std::string PeerArguments(const std::string& action, const std::string& file) {
  return action == "rename" ? "rename " + Quoted(file) + " " + Quoted(file + ".taken")
                            : action + " " + Quoted(file);
}

TEST_F(CLayerTest, AnotherProgramCanNeitherDeleteRenameNorTakeALogsFileWhileTheLogMovesIt) {
  // The peer program acts on the log's file at the last moment before the move renames it
  // (the first move's own file, the later move's finished copy), and on the file at its new
  // name after the move. Each time the system refuses it; the move is done, and the log's
  // text, earlier and later, is in the file at the final name, which is the one the log writes.
  std::string directory = m_Dir.string();
  std::replace(directory.begin(), directory.end(), '/', '\\');
  NLogOs::NSeams::g_AtFreeName = [](const std::string& to) {
    g_PeerFile.clear();
    const std::string stem = fs::path(to).filename().string() + ".partial-";
    for (const auto& entry : fs::directory_iterator(fs::path(to).parent_path())) {
      if (entry.path().filename().string().rfind(stem, 0) == 0) {
        g_PeerFile = entry.path().string();  // the copy about to be named
      }
    }
    if (g_PeerFile.empty()) {
      g_PeerFile = (fs::path(to).parent_path() / "mine.log").string();
    }
    g_PeerExit = RunPeer(PeerArguments(g_PeerAction, g_PeerFile));
  };
  for (const bool bCopy : {false, true}) {
    for (const std::string action : {"delete", "rename", "hold"}) {
      SCOPED_TRACE((bCopy ? "later move, peer: " : "first move, peer: ") + action);
      const std::string mine = directory + "\\mine.log";
      const std::string target = directory + "\\zorv.log";
      NLogOs::TFileHandle handle = NLogOs::kNoFile;
      ASSERT_TRUE(NLogOs::CreateLogFile(mine, handle));
      std::string reason;
      ASSERT_EQ(NLogOs::WriteToFile(handle, "earlier\n", 8, reason), 8u) << reason;
      g_PeerAction = action;
      g_PeerExit = 0;
      NLogOs::TFileHandle copy = NLogOs::kNoFile;
      const NLogOs::CFileResult moved = bCopy ? NLogOs::CopyLogFile(handle, target, copy)
                                              : NLogOs::PlaceLogFile(handle, mine, target);
      EXPECT_TRUE(moved) << moved.m_Reason;
      EXPECT_EQ(g_PeerExit, 1u) << "the peer could " << action << " " << g_PeerFile;
      EXPECT_FALSE(fs::exists(g_PeerFile + ".taken"));
      const NLogOs::TFileHandle log = bCopy ? copy : handle;
      if (moved) {
        EXPECT_EQ(RunPeer(PeerArguments(action, target)), 1u) << "after the move";
        ASSERT_EQ(NLogOs::WriteToFile(log, "later\n", 6, reason), 6u) << reason;
        EXPECT_EQ(ReadFile(Path("zorv.log")), "earlier\nlater\n");
      }
      if (bCopy) {
        NLogOs::CloseFile(copy);
      }
      NLogOs::CloseFile(handle);
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(m_Dir)) {
        fs::remove(entry.path(), ignored);
      }
    }
  }
  NLogOs::NSeams::g_AtFreeName = nullptr;
}

TEST_F(CLayerTest, PeerInTheMomentAMoveGivesUpTheGuardNeitherLosesTextNorMakesAFalseSuccess) {
  // Between giving up its guard and opening the handle that renames the file, a move cannot
  // keep other programs off the file (the two handles cannot be open at once). A peer that
  // deletes or renames the file just then: the move is done with the whole text at the final
  // name, or fails saying why, and the log's text, earlier and later, is in a file still.
  if (!IsWine()) {
    GTEST_SKIP() << "Windows deletes such a file at its last close";
  }
  std::string directory = m_Dir.string();
  std::replace(directory.begin(), directory.end(), '/', '\\');
  for (const std::string action : {"delete", "rename"}) {
    for (const bool bCopy : {false, true}) {
      SCOPED_TRACE((bCopy ? "later move, peer: " : "first move, peer: ") + action);
      const std::string mine = directory + "\\mine.log";
      const std::string target = directory + "\\zorv.log";
      NLogOs::TFileHandle handle = NLogOs::kNoFile;
      ASSERT_TRUE(NLogOs::CreateLogFile(mine, handle));
      std::string reason;
      ASSERT_EQ(NLogOs::WriteToFile(handle, "earlier\n", 8, reason), 8u) << reason;
      g_PeerAction = action;
      g_PeerExit = 2;
      NLogOs::NSeams::g_AtUnguarded = [](const std::string& name) {
        NLogOs::NSeams::g_AtUnguarded = nullptr;  // the move's rename alone
        g_PeerExit = RunPeer(PeerArguments(g_PeerAction, name));
      };
      NLogOs::TFileHandle copy = NLogOs::kNoFile;
      const NLogOs::CFileResult moved = bCopy ? NLogOs::CopyLogFile(handle, target, copy)
                                              : NLogOs::PlaceLogFile(handle, mine, target);
      NLogOs::NSeams::g_AtUnguarded = nullptr;
      EXPECT_NE(g_PeerExit, 2u) << "the peer did not run";
      const NLogOs::TFileHandle log = bCopy && moved ? copy : handle;
      ASSERT_EQ(NLogOs::WriteToFile(log, "later\n", 6, reason), 6u) << reason;
      NLogOs::CloseFile(copy);
      NLogOs::CloseFile(handle);
      if (moved) {
        EXPECT_EQ(ReadFile(Path("zorv.log")), "earlier\nlater\n");
      } else {
        EXPECT_FALSE(moved.m_Reason.empty());
      }
      bool bKept = false;
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(m_Dir)) {
        bKept = bKept || ReadFile(entry.path().string()) == "earlier\nlater\n";
        fs::remove(entry.path(), ignored);
      }
      EXPECT_TRUE(bKept) << "the log's text is in no file";
    }
  }
}

}  // namespace
