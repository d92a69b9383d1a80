// Shared set-up of the tests that drive quarmel.dll through its exports: a
// scratch bases folder with signed bases and a signed index, the trace file
// of the trace stand-in, counting allocation callbacks, and a second Windows
// process that probes the locks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quarmel.h"
#include "scratch_folder.h"
#include "test_text.h"

// The line that the trace stand-in writes for one Trace call of the library,
// given the text as it appears in the file (UTF-8, escaped: "failed\\n").
std::string TraceLine(const std::string& text);
std::string Utf8(const std::wstring& text);

// The lines every check traces around its Trace lines.
extern const std::vector<std::string> kStartLines;
extern const std::vector<std::string> kStopLines;

// A scratch folder (scratch_folder.h) for bases and their index. Its trace
// file, beside it, is set as QNTRACE_FILE for the lifetime of the object.
class BasesFolder {
 public:
  BasesFolder();
  ~BasesFolder();
  BasesFolder(const BasesFolder&) = delete;
  BasesFolder& operator=(const BasesFolder&) = delete;

  // The folder without a trailing backslash.
  const std::wstring& path() const { return path_; }
  // path() + "\" + relative name, slashes as given.
  std::wstring PathOf(const std::string& name) const;

  // Writes content followed by its signature line (development key); returns
  // the file's last signature line text.
  std::string WriteSignedBase(const std::string& name, const std::string& content);
  void WriteRaw(const std::string& name, const std::string& bytes);
  // "name,signText,size," for a base written by WriteSignedBase.
  std::string EntryFor(const std::string& name) const;
  uint32_t SizeOf(const std::string& name) const;
  std::string SignTextOf(const std::string& name) const;

  // The index text: [Bases] with the given keys and values.
  static std::string IndexText(const std::vector<std::pair<std::string, std::string>>& entries);
  // Writes zeq.dnx as text followed by its signature line.
  void WriteSignedIndex(const std::string& text);

  // The trace file's lines, and emptying it.
  std::vector<std::string> TraceLines() const;
  // The Trace line a check writes for the base name: format as TraceLine
  // takes it, with %s standing for the base's path.
  std::string TraceFor(const std::string& format, const std::string& name) const;
  void ClearTrace() const;

 private:
  ScratchFolder scratch_;
  std::wstring path_;
  std::wstring tracePath_;
  std::map<std::string, std::string> files_;  // name → bytes written
};

// Trace lines of one Init ... Done run with the given Trace texts between.
std::vector<std::string> TraceRun(const std::vector<std::string>& texts);

// Allocation callbacks that count their calls and can refuse one.
struct AllocationLog {
  int allocations = 0;
  int releases = 0;
  int refuseCall = 0;  // 1-based allocation call to refuse; 0 none
  std::vector<uint32_t> sizes;
};
extern AllocationLog gAllocationLog;
void* __cdecl CountingAllocate(uint32_t size);
void __cdecl CountingDeallocate(void* block);

// A committed fixture's bytes (folder/name); a test failure when it cannot
// be read, since no fixture is empty.
std::string ReadFixtureFile(const std::string& folder, const std::string& name);

// A 64-byte signature-line shape of no key around text (ordinary
// characters), padded with '_' to 58 bytes.
std::string LineShape(const std::string& text);

// Runs the file layer's lock probe in a second Windows process: true when
// the operation ("read", "write", "delete", "rename") succeeds on path.
bool ProbeSucceeds(const std::string& operation, const std::wstring& path);

// True when this process can open the file for writing: nobody holds it
// with read-only sharing.
bool IsWritable(const std::wstring& path);

// Wine reports no process handle count, but it hands out the lowest free
// slots: the highest of a batch of fresh handles moves up when handles leak.
uintptr_t HighestOfFreshHandles();

// The worker count the tests' contexts get (0: automatic). A suite that
// runs its cases on the calling thread and with several workers sets it
// from its parameter, kWorkerCounts.
extern uint32_t gCheckWorkers;
constexpr uint32_t kSeveralWorkers = 4;
std::vector<uint32_t> WorkerCounts();  // 1 and kSeveralWorkers
// "OneWorker" or "Workers4", for the names of parameterised cases.
std::string WorkersName(uint32_t workers);

// Quarmel_Init, then gCheckWorkers set on the new context.
inline int InitContext(ToolContext** slot, AllocateCallback allocate,
                       DeallocateCallback deallocate) {
  const int result = Quarmel_Init(slot, allocate, deallocate);
  if (result == kQuarmelOk) Quarmel_SetWorkers(*slot, gCheckWorkers);
  return result;
}

// A context that ends itself.
struct ScopedContext {
  ToolContext* context = nullptr;
  int initResult;
  explicit ScopedContext(uint32_t workers = gCheckWorkers)
      : initResult(Quarmel_Init(&context, nullptr, nullptr)) {
    Quarmel_SetWorkers(context, workers);
  }
  ~ScopedContext() { Quarmel_Done(&context); }
};

// Threads of this process now (toolhelp's snapshot).
int ThreadsOfThisProcess();
