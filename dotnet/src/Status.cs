// Status.cs - names and texts of statuses, the layer's details of the last failure, and its version.
using System;
using KxCamDr.Native;

namespace KxCamDr
{
    /// <summary>What the statuses of the driver and the layer mean.</summary>
    public static unsafe class Status
    {
        /// <summary>The symbolic name of any status, e.g. <c>KXC_TIMEOUT</c> or <c>STATUS_HW_IO_ERROR</c>.</summary>
        public static string Name(int status) { return Utf8.Decode(Layer.kxc_status_name(status)); }

        /// <summary>One sentence saying what a status means.</summary>
        public static string Text(int status) { return Utf8.Decode(Layer.kxc_status_text(status)); }

        /// <summary>The layer's details of the last failing call on this thread; "" before any.</summary>
        public static string LastError()
        {
            var buffer = new byte[512];
            ulong length;
            fixed (byte* p = buffer) length = (ulong)Layer.kxc_last_error(p, (UIntPtr)buffer.Length);
            if (length >= (ulong)buffer.Length && length < 1 << 20)
            {
                buffer = new byte[length + 1];
                fixed (byte* p = buffer) Layer.kxc_last_error(p, (UIntPtr)buffer.Length);
            }
            return Utf8.Decode(buffer);
        }

        /// <summary>The camera layer's version, e.g. "1.0.0".</summary>
        public static string LayerVersion { get { return Utf8.Decode(Layer.kxc_version()); } }
    }
}
