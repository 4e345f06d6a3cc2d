#include "LogHandle.h"

#include <list>
#include <string>

#include "FilePath.h"

namespace {

// A temporary file this app made: its absolute name and the identity it was made with.
struct CMadeFile {
  std::string m_Name;
  NLogOs::CFileIdentity m_Identity;
};

// Every temporary file made, in the order made, until RemoveTemporaryFiles.
// Never destroyed: the callback object that removes the files may itself be destroyed at the
// process's end, after the module's statics, in whatever order the host tears down.
std::list<CMadeFile>& MadeFiles() {
  static auto* const files = new std::list<CMadeFile>;
  return *files;
}

}  // namespace

CLogHandle& CLogHandle::operator=(CLogHandle&& other) noexcept {
  if (this != &other) {
    Close();
    m_Handle = std::exchange(other.m_Handle, NLogOs::kNoFile);
    m_Id = std::exchange(other.m_Id, NLogOs::CFileId());
    m_CheckedSize = std::exchange(other.m_CheckedSize, 0);
    m_Unverified = std::exchange(other.m_Unverified, 0);
    m_LastCheck = std::exchange(other.m_LastCheck, std::chrono::nanoseconds());
    m_FoundAlone = std::exchange(other.m_FoundAlone, std::chrono::nanoseconds());
    m_bAlone = std::exchange(other.m_bAlone, false);
    m_bTemporary = std::exchange(other.m_bTemporary, false);
  }
  return *this;
}

void CLogHandle::Close() {
  NLogOs::CloseFile(m_Handle);
  m_Handle = NLogOs::kNoFile;
  m_Id = NLogOs::CFileId();
  m_CheckedSize = 0;
  m_Unverified = 0;
  m_LastCheck = std::chrono::nanoseconds();
  m_FoundAlone = std::chrono::nanoseconds();
  m_bAlone = false;
  m_bTemporary = false;
}

void CLogHandle::Take(NLogOs::TFileHandle handle) {
  Close();
  m_Handle = handle;
  NLogOs::CFileIdentity identity;
  if (NLogOs::QueryHandleIdentity(handle, identity)) {
    m_Id = identity.m_Id;
    m_CheckedSize = identity.m_Size;
  }
  m_LastCheck = NLogOs::CoarseMonotonicTime();
}

NLogOs::CFileResult CLogHandle::Create(const std::string& name, CLogHandle& made) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  NLogOs::CFileResult result = NLogOs::CreateLogFile(name, handle);
  if (result) {
    made.Take(handle);
  }
  return result;
}

#ifdef LOGGING_TEST_SEAMS
NLogOs::CFileResult CLogHandle::OpenExisting(const std::string& name, CLogHandle& made) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  NLogOs::CFileResult result = NLogOs::OpenLogFile(name, nullptr, handle);
  if (result) {
    made.Take(handle);
  }
  return result;
}
#endif

NLogOs::CFileResult CLogHandle::CreateTemporary(const char* stem, const char* extension,
                                                CTemporaryName& name, CLogHandle& made) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  std::string absolute;
  NLogOs::CFileResult temporary = NLogOs::CreateTempLogFile(stem, extension, absolute, handle);
  if (temporary && CFilePath(absolute).empty()) {
    // A name the path operations refuse (the engine reports why): GetLogFile would answer
    // another name than the file's. The file goes again, and the fallback series serves.
    NLogOs::CFileIdentity identity;
    NLogOs::QueryHandleIdentity(handle, identity);
    NLogOs::CloseFile(handle);
    handle = NLogOs::kNoFile;
    NLogOs::RemoveOwnFile(absolute, identity);
    temporary = NLogOs::MakeResult(
        NLogOs::CFileResult::eFailed,
        "\"" + absolute + "\" cannot be carried unchanged in the system encoding");
  }
  std::string given = absolute;
  if (!temporary) {
    for (int fallback = 0;; ++fallback) {
      CFilePath candidate;
      candidate = std::string("./") + kFallbackStem + std::to_string(fallback);
      candidate.SetExtension(extension);
      absolute = NLogOs::MakeAbsoluteName(candidate);
      const NLogOs::CFileResult created = NLogOs::CreateLogFile(absolute, handle);
      if (created) {
        given = candidate;
        break;
      }
      if (created.m_Code != NLogOs::CFileResult::eExists) {
        return NLogOs::MakeResult(
            NLogOs::CFileResult::eFailed,
            "no file could be made for it in the directory for temporary files (" +
                temporary.m_Reason + "), nor as \"" + absolute + "\" (" + created.m_Reason + ")");
      }
    }
    name.m_FallbackReason = temporary.m_Reason;
  }
  CMadeFile file;
  file.m_Name = absolute;
  NLogOs::QueryHandleIdentity(handle, file.m_Identity);
  MadeFiles().push_back(file);
  name.m_Given = given;
  name.m_Absolute = absolute;
  made.Take(handle);
  made.m_bTemporary = true;
  return NLogOs::CFileResult();
}

void CLogHandle::RemoveTemporaryFiles() {
  for (const CMadeFile& made : MadeFiles()) {
    NLogOs::RemoveOwnFile(made.m_Name, made.m_Identity);
  }
  MadeFiles().clear();
}

CLogHandle::TCheck CLogHandle::Check(const std::string& name, std::chrono::nanoseconds renameWait,
                                     std::string& lost) {
  m_LastCheck = NLogOs::CoarseMonotonicTime();
  if (!IsOpen()) {
    return eNoFile;
  }
  NLogOs::CFileIdentity now;
  const NLogOs::TFound found = NLogOs::LookUpFileIdentity(name, now);
  switch (found) {
    case NLogOs::TFound::eFile:
      if (now.m_Id == m_Id) {
        m_CheckedSize = now.m_Size;
        m_Unverified = 0;
        m_bAlone = false;
        return eAtName;
      }
      break;  // another file is at the name
    case NLogOs::TFound::eCannotTell:
      // The mark of the last check stays: should the file turn out deleted, all written since
      // is read back then.
      return eCannotTell;
    case NLogOs::TFound::eNothing:
      break;
  }
  NLogOs::CFileIdentity open;
  if (NLogOs::QueryHandleIdentity(m_Handle, open) && open.m_Links > 0) {
    // All it holds is still in a file elsewhere. With nothing at the name, a rotation may be
    // between its rename and the making of its new file: the log writes on in the renamed file
    // a while, rather than make a file there that the rotation would meet.
    if (found != NLogOs::TFound::eNothing) {
      return eRenamed;
    }
    if (!m_bAlone) {
      m_bAlone = true;
      m_FoundAlone = m_LastCheck;
    }
    // A clock that stepped back ends the wait too: it cannot tell how long it has been.
    return m_LastCheck >= m_FoundAlone && m_LastCheck - m_FoundAlone < renameWait ? eRenamedAlone
                                                                                  : eRenamed;
  }
  // Deleted: what was written since the last check lies only in this file, as its last
  // m_Unverified bytes, since every write appends. A file shorter than those writes make it was
  // emptied or cut meanwhile: what is left of them is at its end, whatever the mark of the
  // last check says.
  const unsigned long long written = m_CheckedSize + m_Unverified;
  unsigned long long from = m_CheckedSize;
  if (open.m_Size < written) {
    from = open.m_Size > m_Unverified ? open.m_Size - m_Unverified : 0;
  }
  NLogOs::ReadBackToEnd(m_Handle, from, lost);
  return eDeleted;
}

void CLogHandle::Settle() {
  m_bTemporary = false;
  m_bAlone = false;
  // As the handle tells it now: a copy is another file.
  NLogOs::CFileIdentity identity;
  if (NLogOs::QueryHandleIdentity(m_Handle, identity)) {
    m_Id = identity.m_Id;
    m_CheckedSize = identity.m_Size;
  }
  m_Unverified = 0;
  m_LastCheck = NLogOs::CoarseMonotonicTime();
}

bool CLogHandle::IsFileAt(const std::string& name) const {
  NLogOs::CFileIdentity there;
  return IsOpen() && NLogOs::QueryFileIdentity(name, there) && there.m_Id == m_Id;
}

NLogOs::CFileResult CLogHandle::TakeUpRotated(const std::string& name) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  NLogOs::CFileResult result = NLogOs::OpenRotatedFile(name, handle);
  if (result) {
    Take(handle);
  }
  return result;
}

NLogOs::CFileResult CLogHandle::Place(const std::string& from, const std::string& to) {
  return NLogOs::PlaceLogFile(m_Handle, from, to);
}

NLogOs::CFileResult CLogHandle::CopyTo(const std::string& to, CLogHandle& copy) const {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  NLogOs::CFileResult result = NLogOs::CopyLogFile(m_Handle, to, handle);
  if (result) {
    copy.Take(handle);
  }
  return result;
}

bool CLogHandle::RemoveAt(const std::string& name) const {
  return NLogOs::RemoveLogFile(m_Handle, name);
}
