// Frame.cs - a frame the application holds, with the facts of its arrival and its pixels.
using System;
using System.IO;
using System.Runtime.InteropServices;
using KxCamDr.Native;

namespace KxCamDr
{
    /// <summary>
    /// A frame of a stream's pool, held by whoever received it: the library never writes
    /// it until it is disposed. Dispose it as soon as you are done (a <c>using</c> block)
    /// so the pool has it back; a forgotten frame is given back by its finaliser.
    /// </summary>
    /// <remarks>The facts stay readable after <see cref="Dispose"/>; the pixels do not.</remarks>
    public sealed unsafe class Frame : IDisposable
    {
        readonly FrameHandle handle;
        readonly kxc_frame facts;

        internal Frame(kxc_frame* frame)
        {
            facts = *frame;
            handle = new FrameHandle((IntPtr)frame);
        }

        /// <summary>0 for a good frame, else the driver's status of the failed frame (its pixels are not valid).</summary>
        public int Status { get { return facts.status; } }
        /// <summary>True when <see cref="Status"/> is 0.</summary>
        public bool IsGood { get { return facts.status == 0; } }
        /// <summary>Its position in the stream since the stream started, failed frames counted too, from 0.</summary>
        public long Number { get { return (long)facts.number; } }
        /// <summary>The host's monotonic clock when it arrived, in nanoseconds.</summary>
        public long TimestampNanoseconds { get { return (long)facts.timestamp_ns; } }
        /// <summary>The arrival time on the host's monotonic clock.</summary>
        public TimeSpan Timestamp { get { return TimeSpan.FromTicks((long)(facts.timestamp_ns / 100)); } }
        /// <summary>Bytes of pixel data (0 for a failed frame).</summary>
        public long Bytes { get { return (long)facts.bytes; } }
        /// <summary>Pixels a line.</summary>
        public int Width { get { return (int)facts.width; } }
        /// <summary>Lines.</summary>
        public int Height { get { return (int)facts.height; } }
        /// <summary>The pixel format's PFNC code.</summary>
        public uint Pfnc { get { return facts.pfnc; } }
        /// <summary>The pixel format; null for a code the layer does not know.</summary>
        public PixelFormat Format { get { return PixelFormat.FindByPfnc(facts.pfnc); } }
        /// <summary>The driver's ring buffer the frame came through.</summary>
        public int BufferIndex { get { return (int)facts.buffer_index; } }
        /// <summary>True once disposed: the frame is back in its pool.</summary>
        public bool IsDisposed { get { return handle.IsClosed; } }

        /// <summary>Throws the failed frame's status as its exception.</summary>
        public void ThrowIfFailed() { KxCamDrException.CheckDriver(facts.status, "frame " + facts.number); }

        /// <summary>
        /// The address of the pixels, without a copy: valid until <see cref="Dispose"/>, and the
        /// library writes nothing there meanwhile. <see cref="Bytes"/> long.
        /// </summary>
        public IntPtr Data
        {
            get
            {
                if (handle.IsClosed) throw new ObjectDisposedException("Frame");
                return (IntPtr)facts.data;
            }
        }

        // Runs action on the held pixels; the frame cannot be released meanwhile.
        T WithData<T>(Func<IntPtr, T> action)
        {
            using (new HandleUse(handle, "Frame", "The frame was disposed: its pixels are back in the pool."))
                return action((IntPtr)facts.data);
        }

        int CheckedBytes()
        {
            if (facts.bytes > int.MaxValue) throw new NotSupportedException("A frame of more than 2 GB does not fit an array.");
            return (int)facts.bytes;
        }

        /// <summary>A copy of the frame's bytes as the camera sent them.</summary>
        public byte[] ToArray()
        {
            return WithData(data =>
            {
                var copy = new byte[CheckedBytes()];
                if (copy.Length > 0) Marshal.Copy(data, copy, 0, copy.Length);
                return copy;
            });
        }

        /// <summary>Copies the frame's bytes into an array of yours (no allocation), from offset.</summary>
        public void CopyTo(byte[] destination, int offset)
        {
            if (destination == null) throw new ArgumentNullException("destination");
            int bytes = CheckedBytes();
            if (offset < 0 || destination.Length - offset < bytes) throw new ArgumentOutOfRangeException("offset");
            WithData(data =>
            {
                if (bytes > 0) Marshal.Copy(data, destination, offset, bytes);
                return 0;
            });
        }

        /// <summary>A read-only stream over the pixels, without a copy; valid until the frame is disposed.</summary>
        public UnmanagedMemoryStream OpenRead()
        {
            return WithData(data => new UnmanagedMemoryStream((byte*)data, (long)facts.bytes, (long)facts.bytes, FileAccess.Read));
        }

        int PixelCount(int perPixel)
        {
            long count = (long)facts.width * facts.height * perPixel;
            if (count > int.MaxValue) throw new NotSupportedException("A frame of more than 2 G values does not fit an array.");
            return (int)count;
        }

        /// <summary>One 16-bit value a pixel, unpacked, as the camera sent it (0 to 2^SignificantBits - 1).</summary>
        public ushort[] ToPixels16()
        {
            var pixels = new ushort[PixelCount(1)];
            WithData(data =>
            {
                fixed (ushort* p = pixels)
                    KxCamDrException.Check(Layer.kxc_unpack16((void*)data, (UIntPtr)facts.bytes, facts.width, facts.height,
                                                              facts.pfnc, p, (UIntPtr)pixels.Length), "kxc_unpack16");
                return 0;
            });
            return pixels;
        }

        /// <summary>One byte a pixel: the top 8 significant bits of each value.</summary>
        public byte[] ToPixels8()
        {
            var pixels = new byte[PixelCount(1)];
            WithData(data =>
            {
                fixed (byte* p = pixels)
                    KxCamDrException.Check(Layer.kxc_unpack8((void*)data, (UIntPtr)facts.bytes, facts.width, facts.height,
                                                             facts.pfnc, p, (UIntPtr)pixels.Length), "kxc_unpack8");
                return 0;
            });
            return pixels;
        }

        /// <summary>A Bayer frame demosaiced into RGB, 3 bytes a pixel.</summary>
        public byte[] ToRgb8()
        {
            var rgb = new byte[PixelCount(3)];
            WithData(data =>
            {
                fixed (byte* p = rgb)
                    KxCamDrException.Check(Layer.kxc_demosaic_rgb8((void*)data, (UIntPtr)facts.bytes, facts.width, facts.height,
                                                                   facts.pfnc, p, (UIntPtr)rgb.Length), "kxc_demosaic_rgb8");
                return 0;
            });
            return rgb;
        }

        /// <summary>A Bayer frame demosaiced into RGB, three 16-bit values a pixel at the format's depth.</summary>
        public ushort[] ToRgb16()
        {
            var rgb = new ushort[PixelCount(3)];
            WithData(data =>
            {
                fixed (ushort* p = rgb)
                    KxCamDrException.Check(Layer.kxc_demosaic_rgb16((void*)data, (UIntPtr)facts.bytes, facts.width, facts.height,
                                                                    facts.pfnc, p, (UIntPtr)rgb.Length), "kxc_demosaic_rgb16");
                return 0;
            });
            return rgb;
        }

        /// <summary>Gives the frame back to its pool. Safe to call more than once, from any thread.</summary>
        public void Dispose() { handle.Dispose(); }

        /// <summary>"frame N: WxH Format, B bytes".</summary>
        public override string ToString()
        {
            return "frame " + Number + ": " + Width + "x" + Height + " " + (Format != null ? Format.Name : "0x" + Pfnc.ToString("X8")) +
                   ", " + Bytes + " bytes" + (IsGood ? "" : ", " + KxCamDr.Status.Name(Status));
        }
    }
}
