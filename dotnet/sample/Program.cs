// Program.cs - the sample project: lists the cameras, grabs a frame and prints its facts and first pixels.
using System;
using KxCamDr;

static class Program
{
    static int Main()
    {
        try
        {
            foreach (var info in Camera.List()) Console.WriteLine(info);
            using (var camera = Camera.Open(1))
            using (var frame = camera.Grab(TimeSpan.FromSeconds(5)))
            {
                frame.ThrowIfFailed();
                Console.WriteLine(frame);
#if NET
                // In place, no copy: valid inside the frame's using block only.
                ReadOnlySpan<byte> pixels = frame.AsSpan();
#else
                byte[] pixels = frame.ToArray();
#endif
                Console.WriteLine("first pixels: {0} {1} {2}", pixels[0], pixels[1], pixels[2]);
            }
            return 0;
        }
        catch (PlatformMismatchException e)
        {
            Console.Error.WriteLine(e.Message);  // built for AnyCPU or x64
            return 2;
        }
        catch (KxCamDrException e)
        {
            Console.Error.WriteLine("{0} ({1}): {2}", e.StatusName, e.Status, e.Message);
            return 1;
        }
    }
}
