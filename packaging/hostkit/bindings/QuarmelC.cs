// quarmelc.dll for C# and other .NET languages, as a 32-bit (x86) process:
// every function of quarmelc.h, the result codes and the callback types.
// The functions are __stdcall under their plain names; strings are UTF-16.
// Buffers are StringBuilder of the capacity passed; the context is an
// IntPtr that QuarmelC_Init fills and QuarmelC_Done clears. Keep a
// reference to a progress delegate for as long as the context may call it
// (the garbage collector does not see the native side's copy).
using System;
using System.Runtime.InteropServices;
using System.Text;

public static class QuarmelC
{
    public const int QUARMELC_OK = 0;
    public const int QUARMELC_BAD_ARGUMENT = -1;
    public const int QUARMELC_NO_MEMORY = -2;
    public const int QUARMELC_LOCK_FAILED = -3;
    public const int QUARMELC_BAD_SIGNATURE = -6;
    public const int QUARMELC_BAD_SIZE = -7;
    public const int QUARMELC_NOT_FOUND = -9;
    public const int QUARMELC_BUFFER_TOO_SMALL = -10;
    public const int QUARMELC_CANCELLED = -11;

    private const string Dll = "quarmelc.dll";

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate IntPtr AllocateCallback(uint size);
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void DeallocateCallback(IntPtr block);
    // Called on the thread that runs QuarmelC_LockAndCheck; nonzero cancels.
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate int ProgressCallback(IntPtr user, uint basesDone, uint basesTotal);

    // Pass null for both allocation callbacks to use the process heap.
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern int QuarmelC_Init(out IntPtr slot, AllocateCallback allocate,
                                           DeallocateCallback deallocate);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern void QuarmelC_Done(ref IntPtr slot);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true,
               CharSet = CharSet.Unicode)]
    public static extern int QuarmelC_LockAndCheck(IntPtr context, string basesFolder);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true,
               CharSet = CharSet.Unicode)]
    public static extern int QuarmelC_GetFullFileName(IntPtr context, string fileName,
                                                      StringBuilder buffer, uint capacity,
                                                      out uint needed);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true,
               CharSet = CharSet.Unicode)]
    public static extern int QuarmelC_GetFailure(IntPtr context, StringBuilder buffer,
                                                 uint capacity, out uint needed);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true,
               CharSet = CharSet.Unicode)]
    public static extern int QuarmelC_GetBuiltinKeyId(IntPtr context, StringBuilder buffer,
                                                      uint capacity, out uint needed);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern int QuarmelC_SetMinimumSerial(IntPtr context, uint high, uint low);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern int QuarmelC_GetRelease(IntPtr context, out uint serialHigh,
                                                 out uint serialLow, out uint expiresHigh,
                                                 out uint expiresLow);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern uint QuarmelC_GetVersion();
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern int QuarmelC_SetWorkers(IntPtr context, uint count);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern int QuarmelC_SetProgress(IntPtr context, ProgressCallback callback,
                                                  IntPtr user);
    // Callable from any thread while QuarmelC_LockAndCheck runs.
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
    public static extern int QuarmelC_Cancel(IntPtr context);
}
