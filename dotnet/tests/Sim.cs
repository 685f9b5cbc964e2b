// Sim.cs - the simulated camera's control API (sim/include/qmsim/control.h), the part the tests script.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace KxCamDr.Tests
{
    // Plain C functions of libqmusbbase.so: the library the driver loaded, so
    // these calls script the very cameras the driver sees.
    internal static class Sim
    {
        const string Library = "libqmusbbase.so";

        [DllImport(Library)] internal static extern int qmsim_clear();
        [DllImport(Library)] internal static extern int qmsim_clear_faults();
        [DllImport(Library)] static extern int qmsim_plug(byte[] model, byte[] descriptor);
        [DllImport(Library)] internal static extern int qmsim_unplug(int camera);
        [DllImport(Library)] internal static extern int qmsim_is_open(int camera);
        [DllImport(Library)] internal static extern int qmsim_set_frame_rate(int camera, double framesPerSecond);
        [DllImport(Library)] internal static extern int qmsim_fail_next(int camera, int status);
        [DllImport(Library)] static extern int qmsim_set_frame_content(int camera, byte[] content);
        [DllImport(Library)] internal static extern ulong qmsim_frame_sequence(IntPtr data, uint length);
        [DllImport(Library)] internal static extern long qmsim_frames_delivered(int camera);

        static byte[] Text(string text) { return text == null ? null : Encoding.UTF8.GetBytes(text + "\0"); }

        // Plugs a camera of a built-in model with a serial number; answers its id.
        internal static int Plug(string model, string serial)
        {
            int id = qmsim_plug(Text(model), Text("<TYPE>74</TYPE><SN>" + serial + "</SN><INDEX>0</INDEX>"));
            if (id <= 0) throw new InvalidOperationException("qmsim_plug(" + model + ") answered " + id);
            return id;
        }

        // "ramp" frames carry their sequence number, so a test can tell frames apart.
        internal static void SetContent(int camera, string content)
        {
            if (qmsim_set_frame_content(camera, Text(content)) != 0) throw new InvalidOperationException(content);
        }
    }
}
