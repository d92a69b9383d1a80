#include "bases_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "test_signer.h"

// The first call only measures and the second fills the buffer. With explicit lengths no
// terminator is counted or written. Empty text returns early because the API treats a length of 0
// as an error.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length,
                      nullptr, nullptr);
  return out;
}

std::string TraceLine(const std::string& text) { return "Trace\t0\tQuarmel\t" + text; }

std::string ReadFixtureFile(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  std::string bytes = ReadWholeFile(Widen(path));
  if (bytes.empty()) ADD_FAILURE() << "cannot read " << path;
  return bytes;
}

std::string LineShape(const std::string& text) {
  // 4 opening bytes, 58 of padded text and 2 closing bytes make 64. A text of 10 characters gets
  // 48 underscores; one above 58 would wrap the unsigned count.
  return "\r\n; " + text + std::string(58 - text.size(), '_') + "\xAD\xAD";
}

const std::vector<std::string> kStartLines = {"InitTrace", "StartTrace\t3\t(null)\t6"};
const std::vector<std::string> kStopLines = {"StopTrace", "DeinitTrace"};

std::vector<std::string> TraceRun(const std::vector<std::string>& texts) {
  std::vector<std::string> lines = kStartLines;
  for (const std::string& text : texts) lines.push_back(TraceLine(text));
  lines.insert(lines.end(), kStopLines.begin(), kStopLines.end());
  return lines;
}

namespace {

void WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + Utf8(path));
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Closed before the result is tested, so the exception below does not leave the file open. A
  // short write counts as a failure too.
  CloseHandle(file);
  if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + Utf8(path));
}

// Windows form of a path that CMake gave as a Unix path.
std::wstring WindowsPath(const std::string& path) {
  std::wstring out = Widen(path);
  if (!out.empty() && out[0] == L'/') {
    for (wchar_t& c : out) {
      if (c == L'/') c = L'\\';
    }
    out = L"Z:" + out;
  }
  return out;
}

}  // namespace

BasesFolder::BasesFolder() : path_(Widen(scratch_.path)), tracePath_(path_ + L".trace") {
  DeleteFileW(tracePath_.c_str());
  SetEnvironmentVariableW(L"QNTRACE_FILE", tracePath_.c_str());
}

BasesFolder::~BasesFolder() {
  SetEnvironmentVariableW(L"QNTRACE_FILE", nullptr);
  DeleteFileW(tracePath_.c_str());
}

std::wstring BasesFolder::PathOf(const std::string& name) const {
  return path_ + L"\\" + Widen(name);
}

std::string BasesFolder::TraceFor(const std::string& format, const std::string& name) const {
  // The path is the one part of the line not known in advance; the stand-in
  // writes each of its backslashes twice.
  std::string path;
  for (char c : Utf8(PathOf(name))) {
    path += c;
    if (c == '\\') path += c;
  }
  std::string text = format;
  // A format without %s is used as it is, and only the first %s is replaced.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return TraceLine(text);
}

void BasesFolder::WriteRaw(const std::string& name, const std::string& bytes) {
  const std::wstring full = PathOf(name);
  // Create the subfolders a name holds.
  for (size_t at = path_.size() + 1; at < full.size(); ++at) {
    if (full[at] == L'\\' || full[at] == L'/') CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
  }
  WriteWholeFile(full, bytes);
  // Later lookups need the same spelling of the name, and a second write replaces the record.
  files_[name] = bytes;
}

std::string BasesFolder::WriteSignedBase(const std::string& name, const std::string& content) {
  WriteRaw(name, SignContent(content, {&DevelopmentKey()}));
  return SignTextOf(name);
}

std::string BasesFolder::SignTextOf(const std::string& name) const {
  const std::string& bytes = files_.at(name);
  // Takes the text of the last signature line and leaves out the 2 closing bytes: in a file of 69
  // bytes, offsets 9 to 66. A file under 60 bytes or a name never written throws.
  return bytes.substr(bytes.size() - 60, 58);
}

uint32_t BasesFolder::SizeOf(const std::string& name) const {
  return static_cast<uint32_t>(files_.at(name).size());
}

std::string BasesFolder::EntryFor(const std::string& name) const {
  return name + "," + SignTextOf(name) + "," + std::to_string(SizeOf(name)) + ",";
}

std::string BasesFolder::IndexText(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "[Bases]\r\n";
  // Keys are written as given, unsorted and unchecked, so tests can build lists with gaps or odd
  // keys.
  for (const auto& entry : entries) text += entry.first + "=" + entry.second + "\r\n";
  return text;
}

void BasesFolder::WriteSignedIndex(const std::string& text) {
  WriteRaw("zeq.dnx", SignContent(text, {&DevelopmentKey()}));
}

std::vector<std::string> BasesFolder::TraceLines() const {
  std::vector<std::string> lines;
  FILE* file = _wfopen(tracePath_.c_str(), L"rb");
  if (file == nullptr) return lines;
  std::string line;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  std::fclose(file);
  // The mark keeps an unfinished last line from equalling an expected one.
  if (!line.empty()) lines.push_back(line + "<no line feed>");
  return lines;
}

void BasesFolder::ClearTrace() const { DeleteFileW(tracePath_.c_str()); }

AllocationLog gAllocationLog;

void* __cdecl CountingAllocate(uint32_t size) {
  ++gAllocationLog.allocations;
  gAllocationLog.sizes.push_back(size);
  // Calls count from 1, so a refuseCall of 0 refuses none. The refused call is still counted and
  // its size recorded, although it has no block to release.
  if (gAllocationLog.allocations == gAllocationLog.refuseCall) return nullptr;
  return std::malloc(size);
}

void __cdecl CountingDeallocate(void* block) {
  ++gAllocationLog.releases;
  std::free(block);
}

bool ProbeSucceeds(const std::string& operation, const std::wstring& path) {
  const char* probe = std::getenv("QUARMEL_LOCK_PROBE");
  if (probe == nullptr) throw std::runtime_error("QUARMEL_LOCK_PROBE is not set");
  const std::wstring program = WindowsPath(probe);
  const std::wstring quoted = L"\"" + path + L"\"";
  std::wstring arguments;
  if (operation == "read") {
    arguments = L"open r rwd " + quoted;
  } else if (operation == "write") {
    arguments = L"open w rwd " + quoted;
  } else if (operation == "delete") {
    arguments = L"delete " + quoted;
  } else if (operation == "rename") {
    arguments = L"rename " + quoted + L" \"" + path + L".renamed\"";
  } else {
    throw std::runtime_error("unknown probe operation " + operation);
  }
  // CreateProcessW may write into its command line, so it gets a modifiable string of its own.
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start the lock probe " + Utf8(program));
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starts as failure, so an exit code that cannot be read does not count as success.
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode == 0;
}

bool IsWritable(const std::wstring& path) {
  // Shares everything itself, so a refusal can come from a handle that denies writing, even one in
  // this process. A missing file also gives false, as OPEN_EXISTING creates nothing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

uintptr_t HighestOfFreshHandles() {
  std::vector<HANDLE> events;
  // All 64 events are open together before the first is closed; otherwise one freed value could be
  // handed out again and again. Handles leaked between two calls tend to push the highest value
  // up.
  for (int i = 0; i < 64; ++i) events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  uintptr_t highest = 0;
  for (HANDLE event : events) {
    highest = std::max(highest, reinterpret_cast<uintptr_t>(event));
    CloseHandle(event);
  }
  return highest;
}

uint32_t gCheckWorkers = 0;

std::vector<uint32_t> WorkerCounts() { return {1, kSeveralWorkers}; }

std::string WorkersName(uint32_t workers) {
  return workers == 1 ? "OneWorker" : "Workers" + std::to_string(workers);
}

int ThreadsOfThisProcess() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry = {};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // The snapshot holds the threads of the whole system, so those of other processes are left
    // out. A failed snapshot gives -1, which no real count can be.
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}
