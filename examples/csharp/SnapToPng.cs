// SnapToPng.cs - grabs one frame and saves it as an 8-bit grey PNG with System.Drawing.
//
//   mono snap_to_png.exe [file.png]
using System;
using System.Drawing;
using System.Drawing.Imaging;
using System.Runtime.InteropServices;
using KxCamDr;

namespace KxCamDrExamples
{
    public static class SnapToPng
    {
        public static int Main(string[] args)
        {
            string path = args.Length > 0 ? args[0] : "snap.png";
            return ExampleRun.Run(() =>
            {
                using (var camera = Camera.Open(1))
                using (var frame = camera.Grab(TimeSpan.FromSeconds(5)))
                {
                    frame.ThrowIfFailed();
                    // One byte a pixel whatever the format: the top 8 bits of each value.
                    byte[] grey = frame.ToPixels8();
                    using (var bitmap = new Bitmap(frame.Width, frame.Height, System.Drawing.Imaging.PixelFormat.Format24bppRgb))
                    {
                        var lines = bitmap.LockBits(new Rectangle(0, 0, frame.Width, frame.Height), ImageLockMode.WriteOnly,
                                                    bitmap.PixelFormat);
                        var row = new byte[lines.Stride];
                        for (int y = 0; y < frame.Height; ++y)
                        {
                            for (int x = 0; x < frame.Width; ++x)
                                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[y * frame.Width + x];
                            Marshal.Copy(row, 0, lines.Scan0 + y * lines.Stride, lines.Stride);
                        }
                        bitmap.UnlockBits(lines);
                        bitmap.Save(path, ImageFormat.Png);
                    }
                    Console.WriteLine("{0}: {1}", path, frame);
                }
                return 0;
            });
        }
    }
}
