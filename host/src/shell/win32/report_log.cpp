// The host's reports on Windows: a program started from Explorer has no error stream anyone
// sees, so what the host writes to its error stream is also appended to report.log in the
// user's local data folder of the application (%LOCALAPPDATA%\<identifier>\). The error
// stream becomes a pipe whose reader copies each write to the stream the process was given
// (when it has one) and to the file, opened at the first write.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "config/app_config.h"
#include "shell/win32/folders.h"

namespace orvella::shell::win32 {
namespace {

class ReportCopy {
 public:
  ReportCopy() {
    int ends[2];
    if (_pipe(ends, 4096, _O_BINARY) != 0) return;
    original_ = _dup(2);  // none when the process was given no error stream
    if (_dup2(ends[1], 2) != 0) {
      _close(ends[0]);
      _close(ends[1]);
      return;
    }
    _close(ends[1]);
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
    reader_ = ends[0];
    copier_ = std::thread([this] { copy(); });
    std::atexit(&ReportCopy::finish);
  }

 private:
  // At exit: the pipe's writing end closes, and the reader copies what is left before the
  // process goes on ending.
  static void finish() {
    std::fflush(stderr);
    _close(2);
    if (instance().copier_.joinable()) instance().copier_.join();
  }

  void copy() {
    char buffer[4096];
    for (;;) {
      const int read = _read(reader_, buffer, sizeof buffer);
      if (read <= 0) break;
      if (original_ >= 0) (void)_write(original_, buffer, static_cast<unsigned>(read));
      append(buffer, static_cast<DWORD>(read));
    }
    _close(reader_);
  }

  void append(const char* bytes, DWORD size) {
    if (log_ == INVALID_HANDLE_VALUE && !opened_) {
      opened_ = true;
      const auto config = config::buildAppConfig();
      const auto folder = config ? applicationDataFolder(config->identifier) : std::nullopt;
      if (folder) {
        log_ = CreateFileW((*folder + L"\\report.log").c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      }
    }
    DWORD written = 0;
    if (log_ != INVALID_HANDLE_VALUE) WriteFile(log_, bytes, size, &written, nullptr);
  }

 public:
  // Never destroyed: its thread ends in finish(), which runs at exit.
  static ReportCopy& instance() {
    static auto* copy = new ReportCopy;
    return *copy;
  }

 private:
  int original_ = -1;
  int reader_ = -1;
  std::thread copier_;
  HANDLE log_ = INVALID_HANDLE_VALUE;
  bool opened_ = false;
};

// Before main, so that every report of the start is copied.
[[maybe_unused]] const bool started = (ReportCopy::instance(), true);

}  // namespace
}  // namespace orvella::shell::win32
