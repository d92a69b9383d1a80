Attribute VB_Name = "QuarmelC"
' quarmelc.dll for VB6 and 32-bit VBA: every function of quarmelc.h and the
' result codes. Strings go as StrPtr(text) (UTF-16, zero-terminated); a
' buffer is String(capacity, vbNullChar) passed as StrPtr(buffer). Pass 0
' for both allocation callbacks (the process heap serves). The progress
' callback is a Public Function in a standard module, passed with AddressOf:
'     Public Function OnProgress(ByVal User As Long, ByVal BasesDone As Long, _
'                                ByVal BasesTotal As Long) As Long
' It runs on the thread that called QuarmelC_LockAndCheck; nonzero cancels.
' VB6's Long is signed: a half of 2^31 or more reads as negative, so store
' the two halves of a serial or expiry as they come (or as Currency).
Option Explicit

Public Const QUARMELC_OK As Long = 0
Public Const QUARMELC_BAD_ARGUMENT As Long = -1
Public Const QUARMELC_NO_MEMORY As Long = -2
Public Const QUARMELC_LOCK_FAILED As Long = -3
Public Const QUARMELC_BAD_SIGNATURE As Long = -6
Public Const QUARMELC_BAD_SIZE As Long = -7
Public Const QUARMELC_NOT_FOUND As Long = -9
Public Const QUARMELC_BUFFER_TOO_SMALL As Long = -10
Public Const QUARMELC_CANCELLED As Long = -11

Public Declare Function QuarmelC_Init Lib "quarmelc.dll" _
    (ByRef Slot As Long, ByVal Allocate As Long, ByVal Deallocate As Long) As Long
Public Declare Sub QuarmelC_Done Lib "quarmelc.dll" (ByRef Slot As Long)
Public Declare Function QuarmelC_LockAndCheck Lib "quarmelc.dll" _
    (ByVal Context As Long, ByVal Folder As Long) As Long
Public Declare Function QuarmelC_GetFullFileName Lib "quarmelc.dll" _
    (ByVal Context As Long, ByVal FileName As Long, ByVal Buffer As Long, _
     ByVal Capacity As Long, ByRef Needed As Long) As Long
Public Declare Function QuarmelC_GetFailure Lib "quarmelc.dll" _
    (ByVal Context As Long, ByVal Buffer As Long, ByVal Capacity As Long, _
     ByRef Needed As Long) As Long
Public Declare Function QuarmelC_GetBuiltinKeyId Lib "quarmelc.dll" _
    (ByVal Context As Long, ByVal Buffer As Long, ByVal Capacity As Long, _
     ByRef Needed As Long) As Long
Public Declare Function QuarmelC_SetMinimumSerial Lib "quarmelc.dll" _
    (ByVal Context As Long, ByVal High As Long, ByVal Low As Long) As Long
Public Declare Function QuarmelC_GetRelease Lib "quarmelc.dll" _
    (ByVal Context As Long, ByRef SerialHigh As Long, ByRef SerialLow As Long, _
     ByRef ExpiresHigh As Long, ByRef ExpiresLow As Long) As Long
Public Declare Function QuarmelC_GetVersion Lib "quarmelc.dll" () As Long
Public Declare Function QuarmelC_SetWorkers Lib "quarmelc.dll" _
    (ByVal Context As Long, ByVal Count As Long) As Long
Public Declare Function QuarmelC_SetProgress Lib "quarmelc.dll" _
    (ByVal Context As Long, ByVal Callback As Long, ByVal User As Long) As Long
Public Declare Function QuarmelC_Cancel Lib "quarmelc.dll" (ByVal Context As Long) As Long
