// StreamExample.cs - enumerates, takes a snapshot, then streams with the driver's own exports through KxCamDr.Net.dll.
//
// The raw exports (KxCamDr.Native.Driver) for an application that drives the
// camera itself: a ring of unmanaged buffers and the driver's frame callback,
// whose delegate this program keeps alive. The camera is opened and closed by
// KxCamDr.Camera, which owns the driver's handle. Exit status 0 when every call
// succeeded and the callback saw the frames.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using KxCamDr;
using KxCamDr.Native;

namespace KxCamDrExamples
{
    public static unsafe class StreamExample
    {
        const int Ring = 4;
        const int WantedFrames = 20;
        const uint Width = 320, Height = 240;

        // The driver's callback convention: stdcall on Windows, C elsewhere.
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        delegate int StdCallSnapCallback(SnapInfo* info);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        delegate int CdeclSnapCallback(SnapInfo* info);

        class Counter
        {
            public int Frames;
            public int LastBuffer = -1;
        }

        // Referenced from static fields for the life of the program, so the
        // garbage collector cannot collect the delegate the driver holds.
        static readonly StdCallSnapCallback OnFrameStdCall = OnFrame;
        static readonly CdeclSnapCallback OnFrameCdecl = OnFrame;

        // Runs on the driver's delivery thread, one frame at a time.
        static int OnFrame(SnapInfo* info)
        {
            var counter = (Counter)GCHandle.FromIntPtr((IntPtr)info->context).Target;
            counter.LastBuffer = (int)info->bufferIndex;
            Interlocked.Increment(ref counter.Frames);
            return 0;
        }

        static void Check(int status, string what) { KxCamDrException.CheckDriver(status, what); }

        public static int Main()
        {
            Console.WriteLine("{0}-bit process", IntPtr.Size * 8);
            int count, type, position;
            Check(Driver.KXGetDeviceTotal(&count), "KXGetDeviceTotal");
            Console.WriteLine("{0} cameras", count);
            Check(Driver.KXGetTypeFromIndex(1, &type, &position), "KXGetTypeFromIndex");

            using (var camera = Camera.Open(1))
            {
                IntPtr handle = camera.DriverHandle;
                int size = 0;
                Check(Driver.KXGetDeviceInfo(handle, 7, null, &size), "KXGetDeviceInfo size");
                var model = new byte[size];
                fixed (byte* p = model) Check(Driver.KXGetDeviceInfo(handle, 7, p, &size), "KXGetDeviceInfo");
                Console.WriteLine("camera 1: type {0}, model {1}", type, System.Text.Encoding.ASCII.GetString(model).TrimEnd('\0'));

                // A refusal comes back as a status with its name.
                int refused = Driver.KXAECControl(handle, 2, 2000000000);
                Console.WriteLine("exposure 2000000000: {0}", Status.Name(refused));

                Check(Driver.KXSetOutputWindow(handle, 0, 0, Width, Height), "KXSetOutputWindow");
                long frameBytes = camera.Geometry.Bytes;

                var ring = new IntPtr[Ring];
                for (int i = 0; i < Ring; ++i) ring[i] = Marshal.AllocHGlobal(new IntPtr(frameBytes));
                var counter = new Counter();
                GCHandle context = GCHandle.Alloc(counter);
                IntPtr callback = Platform.IsWindows ? Marshal.GetFunctionPointerForDelegate(OnFrameStdCall)
                                                     : Marshal.GetFunctionPointerForDelegate(OnFrameCdecl);
                try
                {
                    fixed (IntPtr* buffers = ring)
                    {
                        Check(Driver.KXSnapShot(handle, (void**)buffers, 1), "KXSnapShot");
                        Console.WriteLine("snapshot of {0} bytes, first byte {1}", frameBytes, Marshal.ReadByte(ring[0]));

                        Check(Driver.KXOpenSnap(handle, callback, (void*)GCHandle.ToIntPtr(context)), "KXOpenSnap");
                        Check(Driver.KXStartSnap(handle, (void**)buffers, Ring), "KXStartSnap");
                    }
                    for (int waited = 0; Volatile.Read(ref counter.Frames) < WantedFrames && waited < 10000; waited += 10)
                    {
                        // Collections while frames arrive: a delegate that were not
                        // kept alive would be collected here and the next call crash.
                        GC.Collect();
                        GC.WaitForPendingFinalizers();
                        Thread.Sleep(10);
                    }
                    Check(Driver.KXStopSnap(handle), "KXStopSnap");
                    Check(Driver.KXCloseSnap(handle), "KXCloseSnap"); // no callback runs after this returns
                }
                finally
                {
                    context.Free();
                    foreach (IntPtr buffer in ring) Marshal.FreeHGlobal(buffer);
                }
                Console.WriteLine("{0} frames of {1} bytes, last in buffer {2}", counter.Frames, frameBytes, counter.LastBuffer);
                return counter.Frames >= WantedFrames ? 0 : 1;
            }
        }
    }
}
