// Platform.cs - which library a call goes to, and the refusal of a 64-bit process on Windows.
using System;

namespace KxCamDr
{
    /// <summary>
    /// Thrown on Windows when the process is 64-bit: KXCAMDR.dll and KXCAMERA.dll are
    /// 32-bit DLLs and load only into a 32-bit process.
    /// </summary>
    public sealed class PlatformMismatchException : PlatformNotSupportedException
    {
        internal PlatformMismatchException(string message) : base(message) { }
    }

    /// <summary>Where the native libraries come from in this process.</summary>
    public static class Platform
    {
        /// <summary>True on Windows: calls go to KXCAMDR.dll and KXCAMERA.dll with stdcall;
        /// elsewhere to libkxcamdr.so.1 and libkxcamera.so.1 with the platform's C convention.</summary>
        public static readonly bool IsWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        static readonly PlatformMismatchException Mismatch = MismatchFor(IsWindows, IntPtr.Size);

        /// <summary>Throws <see cref="PlatformMismatchException"/> when this process cannot load the 32-bit DLLs.</summary>
        public static void RequireProcessFitsDll()
        {
            if (Mismatch != null) throw Mismatch;
        }

        // The refusal for a process of pointerSize bytes, or null when it fits.
        // A process that is not 32-bit would otherwise meet the DLL as a
        // BadImageFormatException, which names neither the cause nor the fix.
        internal static PlatformMismatchException MismatchFor(bool windows, int pointerSize)
        {
            if (!windows || pointerSize == 4) return null;
            return new PlatformMismatchException(
                "KXCAMDR.dll is a 32-bit DLL and needs a 32-bit process, but this process is " +
                (pointerSize * 8) + "-bit. Build the application for x86: " +
                "<PlatformTarget>x86</PlatformTarget> in the .csproj (Visual Studio: Project Properties, " +
                "Build, Platform target: x86), not AnyCPU, which runs 64-bit on a 64-bit Windows.");
        }
    }
}
