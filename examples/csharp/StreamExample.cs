// StreamExample.cs - enumerates, takes a snapshot, then streams into a ring of
// unmanaged buffers with a stdcall callback whose delegate is kept alive.
//
// Exit status 0 when every call succeeded and the callback saw the frames.
using System;
using System.Runtime.InteropServices;
using System.Threading;

namespace Kxcamdr
{
    public static class StreamExample
    {
        const int Ring = 4;
        const int WantedFrames = 20;
        const uint Width = 320, Height = 240;

        class Counter
        {
            public int Frames;
            public int LastBuffer = -1;
        }

        // Referenced from a static field for the life of the program, so the
        // garbage collector cannot collect the delegate the driver holds.
        static readonly SnapCallback OnFrameCallback = OnFrame;

        // Runs on the driver's delivery thread, one frame at a time.
        static int OnFrame(ref SnapInfo info)
        {
            var counter = (Counter)GCHandle.FromIntPtr(info.Context).Target;
            counter.LastBuffer = (int)info.BufferIndex;
            Interlocked.Increment(ref counter.Frames);
            return 0;
        }

        static void Check(int status, string what)
        {
            if (status != Native.STATUS_OK)
                throw new Exception(what + " failed: " + Native.ErrorString(status) + " (" + status + ")");
        }

        public static int Main()
        {
            Console.WriteLine("{0}-bit process", IntPtr.Size * 8);
            int count;
            Check(Native.KXGetDeviceTotal(out count), "KXGetDeviceTotal");
            Console.WriteLine("{0} cameras", count);
            int type, position;
            Check(Native.KXGetTypeFromIndex(1, out type, out position), "KXGetTypeFromIndex");

            IntPtr camera;
            Check(Native.BeginKXDevice(1, out camera), "BeginKXDevice");
            int size = 0;
            Check(Native.KXGetDeviceInfo(camera, 7, null, ref size), "KXGetDeviceInfo size");
            var model = new byte[size];
            Check(Native.KXGetDeviceInfo(camera, 7, model, ref size), "KXGetDeviceInfo");
            Console.WriteLine("camera 1: type {0}, model {1}", type, System.Text.Encoding.ASCII.GetString(model).TrimEnd('\0'));

            // A refusal comes back as a status with its name.
            int refused = Native.KXAECControl(camera, 2, 2000000000);
            Console.WriteLine("exposure 2000000000: {0}", Native.ErrorString(refused));

            Check(Native.KXSetOutputWindow(camera, 0, 0, Width, Height), "KXSetOutputWindow");
            uint format = 0, formatSize = 4;
            Check(Native.KXCommand(camera, 0x32, ref format, ref formatSize), "KXCommand 0x32");
            long frameBytes = FrameSize.Bytes(Width, Height, format);

            var ring = new IntPtr[Ring];
            for (int i = 0; i < Ring; ++i) ring[i] = Marshal.AllocHGlobal(new IntPtr(frameBytes));
            var counter = new Counter();
            GCHandle context = GCHandle.Alloc(counter);
            try
            {
                Check(Native.KXSnapShot(camera, new[] { ring[0] }, 1), "KXSnapShot");
                Console.WriteLine("snapshot of {0} bytes, first byte {1}", frameBytes, Marshal.ReadByte(ring[0]));

                Check(Native.KXOpenSnap(camera, OnFrameCallback, GCHandle.ToIntPtr(context)), "KXOpenSnap");
                Check(Native.KXStartSnap(camera, ring, Ring), "KXStartSnap");
                for (int waited = 0; Volatile.Read(ref counter.Frames) < WantedFrames && waited < 10000; waited += 10)
                {
                    // Collections while frames arrive: a delegate that were not
                    // kept alive would be collected here and the next call crash.
                    GC.Collect();
                    GC.WaitForPendingFinalizers();
                    Thread.Sleep(10);
                }
                Check(Native.KXStopSnap(camera), "KXStopSnap");
                Check(Native.KXCloseSnap(camera), "KXCloseSnap"); // no callback runs after this returns
            }
            finally
            {
                context.Free();
                foreach (IntPtr buffer in ring) Marshal.FreeHGlobal(buffer);
            }
            Check(Native.EndKXDevice(camera), "EndKXDevice");

            Console.WriteLine("{0} frames of {1} bytes, last in buffer {2}", counter.Frames, frameBytes, counter.LastBuffer);
            return counter.Frames >= WantedFrames ? 0 : 1;
        }
    }
}
