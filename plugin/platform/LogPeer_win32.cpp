// Another program at a log's file, for the Windows tests: it tries one thing on the file and
// answers by its exit code whether the system let it.
//
//   log_peer delete PATH       deletes the file
//   log_peer rename PATH TO    renames it to TO
//   log_peer hold PATH         opens it sharing nothing, as a program that wants it alone
//
// Exit code 0: done; 1: the system refused (its error number on the standard error); 2: wrong
// use.

#include <windows.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    return 2;
  }
  const char* const what = argv[1];
  const char* const path = argv[2];
  BOOL done = FALSE;
  if (strcmp(what, "delete") == 0) {
    done = DeleteFileA(path);
  } else if (strcmp(what, "rename") == 0 && argc == 4) {
    done = MoveFileExA(path, argv[3], 0);
  } else if (strcmp(what, "hold") == 0) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    done = file != INVALID_HANDLE_VALUE;
    if (done) {
      CloseHandle(file);
    }
  } else {
    return 2;
  }
  if (!done) {
    fprintf(stderr, "log_peer %s %s: error %lu\n", what, path,
            static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  return 0;
}
