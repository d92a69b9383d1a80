"""quarmelc.dll from 32-bit Python through ctypes: every function of
quarmelc.h, the result codes and the progress callback type.

    import quarmelc
    q = quarmelc.load()                      # ctypes.WinDLL("quarmelc.dll")
    ctx = ctypes.c_void_p()
    assert q.QuarmelC_Init(ctypes.byref(ctx), None, None) == quarmelc.OK
    result = q.QuarmelC_LockAndCheck(ctx, r"C:\\Program Files\\Host\\bases")
    buffer = ctypes.create_unicode_buffer(1024)
    if result == quarmelc.OK:
        q.QuarmelC_GetFullFileName(ctx, "main.dat", buffer, len(buffer), None)
    else:
        q.QuarmelC_GetFailure(ctx, buffer, len(buffer), None)
        word, _, path = buffer.value.partition("\\t")
    q.QuarmelC_Done(ctypes.byref(ctx))

The functions are __stdcall under their plain names (ctypes.WinDLL); the
allocation callbacks, when given, are ctypes.CFUNCTYPE (__cdecl), the
progress callback ctypes.WINFUNCTYPE (__stdcall): keep a reference to a
callback object for as long as the context may call it. 64-bit values
cross as two 32-bit halves, high and low.
"""
import ctypes

OK = 0
BAD_ARGUMENT = -1
NO_MEMORY = -2
LOCK_FAILED = -3
BAD_SIGNATURE = -6
BAD_SIZE = -7
NOT_FOUND = -9
BUFFER_TOO_SMALL = -10
CANCELLED = -11

_context = ctypes.c_void_p
_ulong = ctypes.c_ulong
_ulong_p = ctypes.POINTER(ctypes.c_ulong)
_wide = ctypes.c_wchar_p

AllocateCallback = ctypes.CFUNCTYPE(ctypes.c_void_p, _ulong)
DeallocateCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
# int (__stdcall *)(void* user, unsigned long basesDone, unsigned long basesTotal);
# nonzero cancels the check. ctypes.WINFUNCTYPE exists on Windows only.
ProgressCallback = getattr(ctypes, "WINFUNCTYPE", ctypes.CFUNCTYPE)(
    ctypes.c_int, ctypes.c_void_p, _ulong, _ulong)

# name: (result type, argument types), in the order of quarmelc.h.
SIGNATURES = {
    "QuarmelC_Init": (ctypes.c_int, [ctypes.POINTER(_context), ctypes.c_void_p, ctypes.c_void_p]),
    "QuarmelC_Done": (None, [ctypes.POINTER(_context)]),
    "QuarmelC_LockAndCheck": (ctypes.c_int, [_context, _wide]),
    "QuarmelC_GetFullFileName": (ctypes.c_int, [_context, _wide, _wide, _ulong, _ulong_p]),
    "QuarmelC_GetFailure": (ctypes.c_int, [_context, _wide, _ulong, _ulong_p]),
    "QuarmelC_GetBuiltinKeyId": (ctypes.c_int, [_context, _wide, _ulong, _ulong_p]),
    "QuarmelC_SetMinimumSerial": (ctypes.c_int, [_context, _ulong, _ulong]),
    "QuarmelC_GetRelease": (ctypes.c_int, [_context, _ulong_p, _ulong_p, _ulong_p, _ulong_p]),
    "QuarmelC_GetVersion": (_ulong, []),
    "QuarmelC_SetWorkers": (ctypes.c_int, [_context, _ulong]),
    "QuarmelC_SetProgress": (ctypes.c_int, [_context, ProgressCallback, ctypes.c_void_p]),
    "QuarmelC_Cancel": (ctypes.c_int, [_context]),
}


def declare(library):
    """Sets restype and argtypes of every function on a loaded library."""
    for name, (result, arguments) in SIGNATURES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


def load(path="quarmelc.dll"):
    """quarmelc.dll loaded as __stdcall (ctypes.WinDLL), every function declared."""
    return declare(ctypes.WinDLL(path))
