{ quarmelc.dll for Delphi (32-bit): every function of quarmelc.h, the
  result codes and the callback types. All functions are stdcall under
  their plain names; the allocation callbacks are cdecl, the progress
  callback stdcall. Strings are PWideChar (UTF-16, zero-terminated).
  64-bit values cross as two 32-bit halves: a serial as UInt64 is
  (UInt64(High) shl 32) or Low; the expiry's halves fill a TFileTime. }
unit QuarmelC;

interface

const
  QUARMELC_OK = 0;
  QUARMELC_BAD_ARGUMENT = -1;
  QUARMELC_NO_MEMORY = -2;
  QUARMELC_LOCK_FAILED = -3;
  QUARMELC_BAD_SIGNATURE = -6;
  QUARMELC_BAD_SIZE = -7;
  QUARMELC_NOT_FOUND = -9;
  QUARMELC_BUFFER_TOO_SMALL = -10;
  QUARMELC_CANCELLED = -11;

type
  PToolContext = Pointer;
  PCardinal = ^Cardinal;
  TQuarmelAllocate = function(Size: Cardinal): Pointer; cdecl;
  TQuarmelDeallocate = procedure(Block: Pointer); cdecl;
  { Called on the thread that runs QuarmelC_LockAndCheck; nonzero cancels. }
  TQuarmelProgress = function(User: Pointer; BasesDone, BasesTotal: Cardinal): Integer; stdcall;

{ Pass nil for both allocation callbacks to use the process heap. }
function QuarmelC_Init(var Slot: PToolContext; Allocate: TQuarmelAllocate;
  Deallocate: TQuarmelDeallocate): Integer; stdcall; external 'quarmelc.dll';
procedure QuarmelC_Done(var Slot: PToolContext); stdcall; external 'quarmelc.dll';
function QuarmelC_LockAndCheck(Context: PToolContext; Folder: PWideChar): Integer;
  stdcall; external 'quarmelc.dll';
function QuarmelC_GetFullFileName(Context: PToolContext; FileName: PWideChar;
  Buffer: PWideChar; Capacity: Cardinal; Needed: PCardinal): Integer;
  stdcall; external 'quarmelc.dll';
function QuarmelC_GetFailure(Context: PToolContext; Buffer: PWideChar;
  Capacity: Cardinal; Needed: PCardinal): Integer; stdcall; external 'quarmelc.dll';
function QuarmelC_GetBuiltinKeyId(Context: PToolContext; Buffer: PWideChar;
  Capacity: Cardinal; Needed: PCardinal): Integer; stdcall; external 'quarmelc.dll';
function QuarmelC_SetMinimumSerial(Context: PToolContext; High, Low: Cardinal): Integer;
  stdcall; external 'quarmelc.dll';
function QuarmelC_GetRelease(Context: PToolContext; SerialHigh, SerialLow,
  ExpiresHigh, ExpiresLow: PCardinal): Integer; stdcall; external 'quarmelc.dll';
function QuarmelC_GetVersion: Cardinal; stdcall; external 'quarmelc.dll';
function QuarmelC_SetWorkers(Context: PToolContext; Count: Cardinal): Integer;
  stdcall; external 'quarmelc.dll';
function QuarmelC_SetProgress(Context: PToolContext; Callback: TQuarmelProgress;
  User: Pointer): Integer; stdcall; external 'quarmelc.dll';
{ Callable from any thread while QuarmelC_LockAndCheck runs. }
function QuarmelC_Cancel(Context: PToolContext): Integer; stdcall; external 'quarmelc.dll';

implementation

end.
