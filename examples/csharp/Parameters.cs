// Parameters.cs - lists every feature with its unit and range, and sets the exposure inside its range.
using System;
using KxCamDr;

namespace KxCamDrExamples
{
    public static class Parameters
    {
        public static int Main()
        {
            return ExampleRun.Run(() =>
            {
                using (var camera = Camera.Open(1))
                {
                    if (!camera.Features.Contains("ExposureTime")) return ExampleRun.Fail("features");
                    foreach (var feature in camera.Features)
                    {
                        string value = "", range = "";
                        if (feature.IsReadable && feature.Type != FeatureType.Command)
                        {
                            try { value = feature.Value; } catch (KxCamDrNotSupportedException) { value = "(not on this camera)"; }
                        }
                        if (feature.Type == FeatureType.Integer || feature.Type == FeatureType.Float)
                        {
                            try { range = feature.Range.ToString(); } catch (KxCamDrException) { }
                        }
                        Console.WriteLine("{0,-20} {1,-14} {2,-5} {3,-24} {4}", feature.Name, feature.StandardName, feature.Unit,
                                          range, value);
                    }

                    var exposure = camera.Features["ExposureTime"];
                    var limits = exposure.Range;
                    double middle = limits.Minimum + limits.Step * Math.Floor((limits.Maximum - limits.Minimum) / limits.Step / 2);
                    camera.ExposureTime = middle;
                    Console.WriteLine("ExposureTime set to {0} {1} (range {2})", camera.ExposureTime, exposure.Unit, limits);
                    try
                    {
                        camera.ExposureTime = limits.Maximum * 2 + 1;
                    }
                    catch (KxCamDrArgumentException e)
                    {
                        Console.WriteLine("refused: {0}", e.Message);
                    }
                }
                return 0;
            });
        }
    }
}
