// The message road of a log on Windows against its floor, a plain WriteFile of the same bytes
// on a file of its own: rounds of the two interleaved, for a message without a line end and one
// with line ends (which the log stores as "\r\n"), and the medians with their ratio printed.
// A small loop of its own: Debian has no Windows build of the benchmark library.
//   bench_win_log_road [DIRECTORY]   (default: the working directory)

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HexmorHost.h"
#include "LogFile.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kRounds = 41;
constexpr int kBatch = 2000;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Nanoseconds per message of `kBatch` calls of `road`.
template <class TRoad>
double Time(TRoad road) {
  const auto start = TClock::now();
  for (int i = 0; i < kBatch; ++i) {
    road();
  }
  return std::chrono::duration<double, std::nano>(TClock::now() - start).count() / kBatch;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string directory = argc > 1 ? argv[1] : ".";
  // The host the log's path operations go through.
  auto host = std::make_unique<CHexmorHost>();
  CLogFile log(false);
  log.open(directory + "\\road.log");
  HANDLE floor = CreateFileA((directory + "\\floor.log").c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  if (!log.is_open() || floor == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the files in %s\n", directory.c_str());
    return 1;
  }
  struct CCase {
    const char* m_Name;
    std::string m_Message;  // what the log is given
    std::string m_Stored;   // what the file holds of it: what the floor writes
  };
  const std::string line(79, 'x');
  const CCase cases[] = {
      {"no line end", line + line, line + line},
      {"two line ends", line + "\n" + line + "\n", line + "\r\n" + line + "\r\n"},
  };
  std::printf("%-16s %14s %14s %8s\n", "message", "log ns/msg", "WriteFile ns/msg", "ratio");
  for (const CCase& c : cases) {
    std::vector<double> ours;
    std::vector<double> floors;
    for (int round = 0; round < kRounds; ++round) {
      const auto viaLog = [&] { log.Append(c.m_Message.data(), c.m_Message.size()); };
      const auto viaFloor = [&] {
        DWORD put = 0;
        WriteFile(floor, c.m_Stored.data(), static_cast<DWORD>(c.m_Stored.size()), &put, nullptr);
      };
      // Which goes first alternates, so a slow spell falls on both alike.
      if (round % 2 == 0) {
        ours.push_back(Time(viaLog));
        floors.push_back(Time(viaFloor));
      } else {
        floors.push_back(Time(viaFloor));
        ours.push_back(Time(viaLog));
      }
    }
    const double mine = Median(ours);
    const double base = Median(floors);
    std::printf("%-16s %14.0f %14.0f %8.2f\n", c.m_Name, mine, base, mine / base);
  }
  log.close();
  CloseHandle(floor);
  return 0;
}
