// FrameSpan.cs - ReadOnlySpan views of a frame's pixels, for projects whose framework has Span.
//
// KxCamDr.Net.dll is built for .NET Framework 4.6.2, which has no Span without
// the System.Memory package; add this file to a project on modern .NET (or
// on .NET Framework with System.Memory) to read a frame's pixels in place,
// without a copy. Compile with AllowUnsafeBlocks. A span is valid only until
// the frame is disposed: keep it inside the frame's using block.
using System;

namespace KxCamDr
{
    /// <summary>Copy-free views of a held frame's pixels.</summary>
    public static unsafe class FrameSpan
    {
        /// <summary>The frame's bytes as the camera sent them, in place.</summary>
        public static ReadOnlySpan<byte> AsSpan(this Frame frame)
        {
            if (frame.Bytes > int.MaxValue) throw new NotSupportedException("A frame of more than 2 GB does not fit a span.");
            return new ReadOnlySpan<byte>((void*)frame.Data, (int)frame.Bytes);
        }

        /// <summary>A frame of 16-bit containers (Mono16, Mono12 unpacked and the like) as its values, in place.</summary>
        public static ReadOnlySpan<ushort> AsSpan16(this Frame frame)
        {
            var format = frame.Format;
            if (format == null || format.BitsPerPixel != 16 || format.Packing != PixelPacking.None)
                throw new InvalidOperationException("The frame's format does not store one 16-bit value a pixel: use ToPixels16().");
            return new ReadOnlySpan<ushort>((void*)frame.Data, (int)(frame.Bytes / 2));
        }
    }
}
