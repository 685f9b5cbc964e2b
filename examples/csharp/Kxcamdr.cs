// Kxcamdr.cs - P/Invoke declarations of the KXCAMDR.dll exports the C# example uses.
//
// Written for Windows: KXCAMDR.dll is a 32-bit DLL (run the program as an x86
// process) whose exports and frame callback use stdcall. On Linux the same
// declarations reach libkxcamdr.so.1 through the dllmap of the example's
// .exe.config, and the calling convention attribute has no effect there.
using System;
using System.Runtime.InteropServices;

namespace Kxcamdr
{
    // Passed to the frame callback; valid during the call only.
    [StructLayout(LayoutKind.Sequential)]
    public struct SnapInfo
    {
        public IntPtr Handle;      // camera that delivered the frame
        public int CameraIndex;    // the camera's <INDEX> value
        public uint BufferIndex;   // ring position of the frame's buffer
        public IntPtr Context;     // the value given to KXOpenSnap
    }

    // The frame callback: stdcall, called on the driver's delivery thread.
    // Keep the delegate object referenced (a static field) for as long as the
    // driver may call it: until KXCloseSnap has returned.
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate int SnapCallback(ref SnapInfo info);

    public static class Native
    {
        const string Dll = "KXCAMDR.dll";
        const CallingConvention Cc = CallingConvention.StdCall;

        public const int STATUS_OK = 0;

        [DllImport(Dll, CallingConvention = Cc)] public static extern int KXGetDeviceTotal(out int count);
        [DllImport(Dll, CallingConvention = Cc)] public static extern int BeginKXDevice(int index, out IntPtr handle);
        [DllImport(Dll, CallingConvention = Cc, CharSet = CharSet.Ansi)]
        public static extern int BeginKXDeviceEx(string serial, out IntPtr handle);
        [DllImport(Dll, CallingConvention = Cc)] public static extern int EndKXDevice(IntPtr handle);
        [DllImport(Dll, CallingConvention = Cc)]
        public static extern int KXGetTypeFromIndex(int index, out int type, out int indexOut);

        // The name belongs to the driver: return IntPtr, never string, so the
        // marshaller does not free it. See ErrorString.
        [DllImport(Dll, CallingConvention = Cc)] static extern IntPtr KXGetErrorString(int status);
        public static string ErrorString(int status) { return Marshal.PtrToStringAnsi(KXGetErrorString(status)); }

        [DllImport(Dll, CallingConvention = Cc)]
        public static extern int KXSetOutputWindow(IntPtr handle, uint x, uint y, uint width, uint height);
        [DllImport(Dll, CallingConvention = Cc)]
        public static extern int KXAECControl(IntPtr handle, uint code, int value);

        [DllImport(Dll, CallingConvention = Cc)]
        public static extern int KXOpenSnap(IntPtr handle, SnapCallback callback, IntPtr context);
        // buffers: unmanaged memory (Marshal.AllocHGlobal), which the garbage
        // collector never moves; the driver copies the array of pointers.
        [DllImport(Dll, CallingConvention = Cc)]
        public static extern int KXStartSnap(IntPtr handle, IntPtr[] buffers, int count);
        [DllImport(Dll, CallingConvention = Cc)] public static extern int KXStopSnap(IntPtr handle);
        [DllImport(Dll, CallingConvention = Cc)] public static extern int KXCloseSnap(IntPtr handle);
        [DllImport(Dll, CallingConvention = Cc)]
        public static extern int KXSnapShot(IntPtr handle, IntPtr[] buffers, int count);

        // KXCommand with a 4-byte value (pixel format 0x31/0x32 and the like).
        [DllImport(Dll, CallingConvention = Cc)]
        public static extern int KXCommand(IntPtr handle, int code, ref uint value, ref uint size);
        // KXGetDeviceInfo: null buffer (IntPtr.Zero) asks for the size.
        [DllImport(Dll, CallingConvention = Cc)]
        public static extern int KXGetDeviceInfo(IntPtr handle, uint type, byte[] buffer, ref int size);
    }

    // A frame's size in bytes, as examples/frame_size.h computes it.
    public static class FrameSize
    {
        public static uint BitsPerPixel(uint formatCode)
        {
            switch (formatCode)
            {
                case 0x00: case 0x09: return 8;
                case 0x82: case 0x85: case 0x88: case 0x8B: return 12;
                case 0x05: case 0x0A: case 0x80: case 0x83: case 0x86: case 0x89: return 16;
                default: return 0;
            }
        }

        public static long Bytes(uint width, uint height, uint formatCode)
        {
            return ((long)width * height * BitsPerPixel(formatCode) + 7) / 8;
        }
    }
}
