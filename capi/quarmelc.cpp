// The C interface: each function turns its C arguments into the std::wstring
// that quarmel.dll takes by reference, calls the export, and copies the
// answer into the host's buffer. Every C++ object lives and dies on this
// side, and no exception leaves.
#include <windows.h>

#include <cstring>
#include <string>

#include "quarmel.h"
#include "quarmelc.h"

// The callbacks differ from quarmel.dll's only in how the 32-bit size is
// spelled (unsigned long here, uint32_t there); to the machine they are the
// same __cdecl function type, so they are handed on as they are.
static_assert(sizeof(unsigned long) == sizeof(uint32_t), "unsigned long must be 32 bits");

static_assert(QUARMELC_OK == kQuarmelOk && QUARMELC_BAD_ARGUMENT == kQuarmelBadArgument &&
                  QUARMELC_NO_MEMORY == kQuarmelNoMemory &&
                  QUARMELC_LOCK_FAILED == kQuarmelLockFailed &&
                  QUARMELC_BAD_SIGNATURE == kQuarmelBadSignature &&
                  QUARMELC_BAD_SIZE == kQuarmelBadSize && QUARMELC_NOT_FOUND == kQuarmelNotFound &&
                  QUARMELC_CANCELLED == kQuarmelCancelled,
              "the C interface passes quarmel.dll's codes on unchanged");

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

extern "C" {

int __stdcall QuarmelC_Init(ToolContext** slot, QuarmelC_AllocateCallback allocate,
                            QuarmelC_DeallocateCallback deallocate) {
  return Quarmel_Init(slot, reinterpret_cast<AllocateCallback>(allocate),
                      reinterpret_cast<DeallocateCallback>(deallocate));
}

void __stdcall QuarmelC_Done(ToolContext** slot) { Quarmel_Done(slot); }

int __stdcall QuarmelC_LockAndCheck(ToolContext* context, const wchar_t* basesFolder) {
  if (context == nullptr) return QUARMELC_BAD_ARGUMENT;
  try {
    // A null folder goes on as an empty one, which quarmel.dll refuses and
    // records as the failure of this check.
    return Quarmel_LockAndCheckContext(context,
                                       std::wstring(basesFolder != nullptr ? basesFolder : L""));
  } catch (...) {
    // The copy of the folder found no room, as quarmel.dll reports its own.
    return QUARMELC_NO_MEMORY;
  }
}

}  // extern "C"

namespace {

// The buffer contract of every function that answers text: the text and its
// zero when capacity allows, else -10 with buffer[0] zero; *needed, when
// given, gets the length with the zero on 0 and -10.
int CopyOut(const std::wstring& text, wchar_t* buffer, unsigned long capacity,
            unsigned long* needed) {
  const unsigned long length = static_cast<unsigned long>(text.size()) + 1;
  if (needed != nullptr) *needed = length;
  if (capacity >= length) {
    std::memcpy(buffer, text.c_str(), length * sizeof(wchar_t));
    return QUARMELC_OK;
  }
  if (capacity != 0) buffer[0] = L'\0';
  return QUARMELC_BUFFER_TOO_SMALL;
}

// quarmel.dll's answer handed to the host: its text under the contract
// above on success, else its code with the host's buffer left empty.
int AnswerText(int result, const std::wstring& text, wchar_t* buffer, unsigned long capacity,
               unsigned long* needed) {
  if (result == QUARMELC_OK) return CopyOut(text, buffer, capacity, needed);
  if (capacity != 0) buffer[0] = L'\0';
  return result;
}

}  // namespace

extern "C" {

int __stdcall QuarmelC_GetFullFileName(ToolContext* context, const wchar_t* fileName,
                                       wchar_t* buffer, unsigned long capacity,
                                       unsigned long* needed) {
  if (context == nullptr || fileName == nullptr || (buffer == nullptr && capacity != 0)) {
    return QUARMELC_BAD_ARGUMENT;
  }
  std::wstring path;
  int result;
  try {
    result = Quarmel_GetFullFileName(context, std::wstring(fileName), path);
  } catch (...) {
    // No room for the name's copy: answered as quarmel.dll answers a lookup
    // that fails inside.
    result = QUARMELC_NOT_FOUND;
  }
  return AnswerText(result, path, buffer, capacity, needed);
}

// What decided a failed check, the built-in keys and the version.

int __stdcall QuarmelC_GetFailure(ToolContext* context, wchar_t* buffer, unsigned long capacity,
                                  unsigned long* needed) {
  if (context == nullptr || (buffer == nullptr && capacity != 0)) return QUARMELC_BAD_ARGUMENT;
  std::wstring failure;
  const int result = Quarmel_GetCheckFailure(context, failure);
  return AnswerText(result, failure, buffer, capacity, needed);
}

int __stdcall QuarmelC_GetBuiltinKeyId(ToolContext* context, wchar_t* buffer,
                                       unsigned long capacity, unsigned long* needed) {
  if (context == nullptr || (buffer == nullptr && capacity != 0)) return QUARMELC_BAD_ARGUMENT;
  std::wstring ids;
  const int result = Quarmel_GetBuiltinKeyIds(ids);
  return AnswerText(result, ids, buffer, capacity, needed);
}

unsigned long __stdcall QuarmelC_GetVersion(void) { return QUARMEL_VERSION; }

// The threads that verify the bases.

int __stdcall QuarmelC_SetWorkers(ToolContext* context, unsigned long count) {
  return Quarmel_SetWorkers(context, static_cast<uint32_t>(count));
}

// Freshness: the 64-bit serial and expiry cross as two 32-bit halves, which
// every host language can pass.

int __stdcall QuarmelC_SetMinimumSerial(ToolContext* context, unsigned long high,
                                        unsigned long low) {
  return Quarmel_SetMinimumSerial(context, (static_cast<uint64_t>(high) << 32) | low);
}

int __stdcall QuarmelC_GetRelease(ToolContext* context, unsigned long* serialHigh,
                                  unsigned long* serialLow, unsigned long* expiresHigh,
                                  unsigned long* expiresLow) {
  uint64_t serial = 0;
  uint64_t expires = 0;
  const int result = Quarmel_GetRelease(context, &serial, &expires);
  if (result == QUARMELC_BAD_ARGUMENT) return result;
  if (serialHigh != nullptr) *serialHigh = static_cast<unsigned long>(serial >> 32);
  if (serialLow != nullptr) *serialLow = static_cast<unsigned long>(serial & 0xFFFFFFFFu);
  if (expiresHigh != nullptr) *expiresHigh = static_cast<unsigned long>(expires >> 32);
  if (expiresLow != nullptr) *expiresLow = static_cast<unsigned long>(expires & 0xFFFFFFFFu);
  return result;
}

// Progress and cancel: the callbacks differ only in how the counts are
// spelled (unsigned long here, uint32_t there), the same __stdcall type.

int __stdcall QuarmelC_SetProgress(ToolContext* context, QuarmelC_ProgressCallback callback,
                                   void* user) {
  return Quarmel_SetProgress(context, reinterpret_cast<ProgressCallback>(callback), user);
}

int __stdcall QuarmelC_Cancel(ToolContext* context) { return Quarmel_Cancel(context); }

}  // extern "C"
