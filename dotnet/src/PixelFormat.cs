// PixelFormat.cs - the pixel formats the driver knows (PFNC names and codes) and frame sizes.
using System;
using System.Collections.Generic;
using KxCamDr.Native;

namespace KxCamDr
{
    /// <summary>How the pixels of a format are stored.</summary>
    public enum PixelPacking
    {
        /// <summary>One pixel per container of <see cref="PixelFormat.BitsPerPixel"/> bits, little-endian.</summary>
        None = Constants.KXC_PACKING_NONE,
        /// <summary>Two 10-bit pixels in 3 bytes.</summary>
        Packed10 = Constants.KXC_PACKING_PACKED10,
        /// <summary>Two 12-bit pixels in 3 bytes.</summary>
        Packed12 = Constants.KXC_PACKING_PACKED12,
    }

    /// <summary>The colour filter of a format.</summary>
    public enum BayerPattern
    {
        /// <summary>Monochrome.</summary>
        None = Constants.KXC_BAYER_NONE,
        /// <summary>RG.</summary>
        RG = Constants.KXC_BAYER_RG,
        /// <summary>GB.</summary>
        GB = Constants.KXC_BAYER_GB,
        /// <summary>GR.</summary>
        GR = Constants.KXC_BAYER_GR,
        /// <summary>BG.</summary>
        BG = Constants.KXC_BAYER_BG,
    }

    /// <summary>One pixel format of the layer's table, e.g. Mono12Packed.</summary>
    public sealed unsafe class PixelFormat
    {
        /// <summary>The PFNC name, e.g. "BayerRG12Packed".</summary>
        public string Name { get; }
        /// <summary>The PFNC code, as the camera reports it.</summary>
        public uint Pfnc { get; }
        /// <summary>The driver's data format code (KXCommand 0x31/0x32).</summary>
        public uint ApplicationCode { get; }
        /// <summary>Bits a pixel occupies in a frame: 8, 12 or 16.</summary>
        public int BitsPerPixel { get; }
        /// <summary>Bits of a pixel's value: 8, 10, 12 or 16.</summary>
        public int SignificantBits { get; }
        /// <summary>How the pixels are stored.</summary>
        public PixelPacking Packing { get; }
        /// <summary>The colour filter; <see cref="BayerPattern.None"/> for monochrome.</summary>
        public BayerPattern Bayer { get; }

        PixelFormat(kxc_pixel_format* row)
        {
            Name = Utf8.Decode(row->name);
            Pfnc = row->pfnc;
            ApplicationCode = row->application_code;
            BitsPerPixel = (int)row->bits_per_pixel;
            SignificantBits = (int)row->significant_bits;
            Packing = (PixelPacking)row->packing;
            Bayer = (BayerPattern)row->bayer;
        }

        static readonly Lazy<PixelFormat[]> Table = new Lazy<PixelFormat[]>(() =>
        {
            int count = Layer.kxc_pixel_format_count();
            var rows = new PixelFormat[Math.Max(count, 0)];
            for (int i = 0; i < rows.Length; ++i) rows[i] = new PixelFormat(Layer.kxc_pixel_format_at(i));
            return rows;
        });

        /// <summary>Every format, in the driver's order.</summary>
        public static IReadOnlyList<PixelFormat> All { get { return Table.Value; } }

        /// <summary>The format of a PFNC code, or null when the layer does not know it.</summary>
        public static PixelFormat FindByPfnc(uint pfnc)
        {
            foreach (var format in Table.Value)
                if (format.Pfnc == pfnc) return format;
            return null;
        }

        /// <summary>The format of a name, without regard to case, or null when there is none.</summary>
        public static PixelFormat FindByName(string name)
        {
            foreach (var format in Table.Value)
                if (string.Equals(format.Name, name, StringComparison.OrdinalIgnoreCase)) return format;
            return null;
        }

        /// <summary>The format of a PFNC code; <see cref="KxCamDrNotFoundException"/> for an unknown one.</summary>
        public static PixelFormat FromPfnc(uint pfnc)
        {
            var format = FindByPfnc(pfnc);
            if (format == null)
                throw KxCamDrException.From(Constants.KXC_UNKNOWN_FORMAT, "PixelFormat.FromPfnc", "PFNC 0x" + pfnc.ToString("X8"));
            return format;
        }

        /// <summary>The format of a name; <see cref="KxCamDrNotFoundException"/> for an unknown one.</summary>
        public static PixelFormat FromName(string name)
        {
            var format = FindByName(name);
            if (format == null)
                throw KxCamDrException.From(Constants.KXC_UNKNOWN_FORMAT, "PixelFormat.FromName", "\"" + name + "\"");
            return format;
        }

        /// <summary>Bytes of one frame of width x height pixels of this format.</summary>
        public long FrameBytes(int width, int height)
        {
            if (width < 0 || height < 0) throw new ArgumentOutOfRangeException(width < 0 ? "width" : "height");
            ulong bytes;
            KxCamDrException.Check(Layer.kxc_frame_bytes((uint)width, (uint)height, Pfnc, &bytes), "kxc_frame_bytes");
            if (bytes > long.MaxValue) throw KxCamDrException.From(Constants.KXC_INVALID_ARGUMENT, "kxc_frame_bytes", "");
            return (long)bytes;
        }

        /// <summary>The name.</summary>
        public override string ToString() { return Name; }
    }
}
