// LiveStatistics.cs - streams frames as an IEnumerable and prints each one's mean and range, and the stream's counts.
//
//   mono live_statistics.exe [frames]   (Ctrl+C ends it early)
using System;
using System.Threading;
using KxCamDr;

namespace KxCamDrExamples
{
    public static class LiveStatistics
    {
        public static int Main(string[] args)
        {
            int wanted = args.Length > 0 ? int.Parse(args[0]) : 20;
            using (var stop = new CancellationTokenSource())
            {
                Console.CancelKeyPress += (sender, e) => { e.Cancel = true; stop.Cancel(); };
                return ExampleRun.Run(() =>
                {
                    using (var camera = Camera.Open(1))
                    using (var stream = camera.OpenStream(new StreamOptions { Mode = StreamMode.Newest }))
                    {
                        stream.Start();
                        int seen = 0;
                        try
                        {
                            foreach (var frame in stream.Frames(stop.Token))
                            {
                                using (frame)
                                {
                                    if (!frame.IsGood)
                                    {
                                        Console.WriteLine("frame {0} failed: {1}", frame.Number, Status.Name(frame.Status));
                                        continue;
                                    }
                                    ushort[] values = frame.ToPixels16();
                                    long sum = 0;
                                    int low = int.MaxValue, high = 0;
                                    foreach (ushort v in values)
                                    {
                                        sum += v;
                                        low = Math.Min(low, v);
                                        high = Math.Max(high, v);
                                    }
                                    Console.WriteLine("frame {0,5}: mean {1,8:F1}  min {2,5}  max {3,5}", frame.Number,
                                                      (double)sum / values.Length, low, high);
                                }
                                if (++seen == wanted) break;
                            }
                        }
                        catch (OperationCanceledException)
                        {
                        }
                        var counts = stream.Statistics;
                        Console.WriteLine("delivered {0}, failed {1}, dropped {2}, skipped {3}, handed {4}", counts.Delivered,
                                          counts.Failed, counts.Dropped, counts.Skipped, counts.Handed);
                        return seen == wanted ? 0 : 1;
                    }
                });
            }
        }
    }
}
