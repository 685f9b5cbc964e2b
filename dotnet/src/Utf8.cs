// Utf8.cs - text across the native boundary: the headers' text is UTF-8 with a terminating zero.
using System;
using System.Text;

namespace KxCamDr
{
    internal static unsafe class Utf8
    {
        // A zero-terminated UTF-8 copy of text for one call; null stays null.
        internal static byte[] Encode(string text)
        {
            if (text == null) return null;
            int length = Encoding.UTF8.GetByteCount(text);
            var bytes = new byte[length + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // Text the library owns (never freed here); "" for null.
        internal static string Decode(byte* text)
        {
            if (text == null) return "";
            int length = 0;
            while (text[length] != 0) ++length;
            return Encoding.UTF8.GetString(text, length);
        }

        // Text of a fixed field of a structure, up to its first zero.
        internal static string Decode(byte* text, int capacity)
        {
            int length = 0;
            while (length < capacity && text[length] != 0) ++length;
            return Encoding.UTF8.GetString(text, length);
        }

        // Text of a caller's buffer filled by the library.
        internal static string Decode(byte[] buffer)
        {
            int length = Array.IndexOf(buffer, (byte)0);
            return Encoding.UTF8.GetString(buffer, 0, length < 0 ? buffer.Length : length);
        }

        internal delegate int Filler(byte* buffer, UIntPtr capacity, UIntPtr* needed);

        // The size protocol of the layer's text getters: ask with a buffer,
        // and again with the size needed when it was too small.
        internal static string Read(Filler fill, string operation)
        {
            int capacity = 256;
            for (int attempt = 0; ; ++attempt)
            {
                var buffer = new byte[capacity];
                UIntPtr needed = UIntPtr.Zero;
                int status;
                fixed (byte* p = buffer) status = fill(p, (UIntPtr)capacity, &needed);
                if (status == Native.Constants.KXC_BUFFER_TOO_SMALL && attempt < 3 && (ulong)needed > (ulong)capacity &&
                    (ulong)needed < int.MaxValue)
                {
                    capacity = (int)(ulong)needed;
                    continue;
                }
                KxCamDrException.Check(status, operation);
                return Decode(buffer);
            }
        }
    }
}
