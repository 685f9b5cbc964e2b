// StreamTests.cs - streams: the hold rule, enumeration and events with cancellation, the callback kept alive, closing under waits.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using KxCamDr.Native;
using NUnit.Framework;

namespace KxCamDr.Tests
{
    [TestFixture]
    public class StreamTests : OpenCameraFixture
    {
        [SetUp]
        public void SetTheContentAndRate()
        {
            Sim.SetContent(cameraId, "ramp");
            Sim.qmsim_set_frame_rate(cameraId, 500);
        }

        static ulong Sequence(Frame frame) { return Sim.qmsim_frame_sequence(frame.Data, (uint)frame.Bytes); }

        [Test]
        public void AHeldFrameIsNeverOverwrittenWhileTheStreamGoesOn()
        {
            using (var stream = camera.OpenStream(new StreamOptions { PoolFrames = 3 }))
            {
                stream.Start();
                using (var held = stream.Wait(TimeSpan.FromSeconds(5)))
                {
                    byte[] before = held.ToArray();
                    ulong sequence = Sequence(held);
                    // Many more frames than the pool has pass through the other frames.
                    for (int i = 0; i < 30; ++i) stream.Wait(TimeSpan.FromSeconds(5)).Dispose();
                    CollectionAssert.AreEqual(before, held.ToArray());
                    Assert.AreEqual(sequence, Sequence(held));
                }
                var stats = stream.Statistics;
                Assert.That(stats.Handed, Is.GreaterThanOrEqualTo(31));
                Assert.That(stats.Delivered, Is.GreaterThanOrEqualTo(stats.Handed));
            }
        }

        [Test]
        public void TheNewestModeHandsOutTheLatestFrameAndCountsTheOnesItSkipped()
        {
            using (var stream = camera.OpenStream(new StreamOptions { Mode = StreamMode.Newest }))
            {
                Assert.AreEqual(StreamMode.Newest, stream.Mode);
                stream.Start();
                stream.Wait(TimeSpan.FromSeconds(5)).Dispose();
                Thread.Sleep(100);  // some fifty frames at 500 per second, of which only the newest is kept
                using (var newest = stream.Wait(TimeSpan.FromSeconds(5)))
                {
                    Assert.That(newest.Number, Is.GreaterThan(1));
                    Assert.That(stream.Statistics.Skipped, Is.GreaterThan(0));
                }
            }
        }

        [Test]
        public void EnumeratingFramesEndsWithTheCancellationAndClosesTheStream()
        {
            var numbers = new List<long>();
            using (var cancel = new CancellationTokenSource())
            {
                Assert.Catch<OperationCanceledException>(() =>
                {
                    foreach (var frame in camera.Frames(cancel.Token))
                    {
                        using (frame) numbers.Add(frame.Number);
                        if (numbers.Count == 5) cancel.Cancel();
                    }
                });
            }
            Assert.AreEqual(5, numbers.Count);
            Assert.That(numbers, Is.Ordered);
            // The enumeration's stream is closed: the camera takes another.
            using (var again = camera.OpenStream()) Assert.IsFalse(again.IsRunning);
        }

        [Test]
        public void AWaitTimesOutOrIsCancelledWithinItsBounds()
        {
            using (var stream = camera.OpenStream())
            {
                SoftwareTrigger();
                stream.Start();
                Frame frame;
                var clock = Stopwatch.StartNew();
                Assert.IsFalse(stream.TryWait(TimeSpan.FromMilliseconds(100), out frame));
                Assert.IsNull(frame);
                Assert.Throws<KxCamDrTimeoutException>(() => stream.Wait(TimeSpan.FromMilliseconds(50)));
                using (var cancel = new CancellationTokenSource(100))
                    Assert.Catch<OperationCanceledException>(() => stream.Wait(Timeout.InfiniteTimeSpan, cancel.Token));
                Assert.That(clock.ElapsedMilliseconds, Is.InRange(200, 5000));
                camera.Trigger();
                using (var triggered = stream.Wait(TimeSpan.FromSeconds(5))) Assert.IsTrue(triggered.IsGood);
            }
        }

        [Test]
        public void DisposingAStreamWakesAWaitOnAnotherThread()
        {
            var stream = camera.OpenStream();
            SoftwareTrigger();
            stream.Start();
            var wait = Task.Run(() => stream.Wait(Timeout.InfiniteTimeSpan));
            Thread.Sleep(100);
            stream.Dispose();
            Assert.IsTrue(((IAsyncResult)wait).AsyncWaitHandle.WaitOne(5000), "the wait did not end");
            var e = Assert.Throws<AggregateException>(() => wait.Wait()).InnerException;
            Assert.IsInstanceOf<KxCamDrStateException>(e);
            Assert.AreEqual(Constants.KXC_STOPPED, ((KxCamDrException)e).Status);
        }

        [Test]
        public void EventsComeOnTheLibrarysThreadAndSurviveCollections()
        {
            int testThread = Thread.CurrentThread.ManagedThreadId;
            int frames = 0, otherThread = 0;
            Frame kept = null;
            using (var stream = camera.OpenStream(new StreamOptions { Mode = StreamMode.Event }))
            {
                stream.FrameArrived += (sender, e) =>
                {
                    if (Thread.CurrentThread.ManagedThreadId != testThread) Interlocked.Increment(ref otherThread);
                    if (Interlocked.Increment(ref frames) == 3) kept = e.Keep();
                    if (frames == 5) throw new InvalidOperationException("a handler's own fault");
                };
                stream.Start();
                // The library keeps the callback's delegate: collections while
                // frames arrive must not take it.
                WaitUntil(() =>
                {
                    GC.Collect();
                    GC.WaitForPendingFinalizers();
                    return Volatile.Read(ref frames) >= 20;
                }, "20 frame events");
                stream.Stop();
                int after = Volatile.Read(ref frames);
                Thread.Sleep(50);
                Assert.AreEqual(after, Volatile.Read(ref frames), "an event after Stop returned");
                Assert.AreEqual(frames, otherThread);
                Assert.IsInstanceOf<InvalidOperationException>(stream.LastHandlerException);
                Assert.AreEqual(1, stream.HandlerExceptionCount);
            }
            // The kept frame outlives its stream until it is disposed.
            Assert.IsNotNull(kept);
            Assert.AreEqual(64 * 48, kept.ToArray().Length);
            kept.Dispose();
        }

        [Test]
        public void AFrameEventCannotCloseItsCameraButCanStopItsStream()
        {
            Exception refused = null;
            int events = 0;
            var stream = camera.OpenStream(new StreamOptions { Mode = StreamMode.Event });
            stream.FrameArrived += (sender, e) =>
            {
                if (Interlocked.Increment(ref events) != 1) return;
                try { camera.Dispose(); } catch (Exception x) { refused = x; }
                ((FrameStream)sender).Stop();
            };
            stream.Start();
            WaitUntil(() => !stream.IsRunning, "the stream stopped by its own event");
            Assert.IsInstanceOf<InvalidOperationException>(refused);
            Assert.IsFalse(camera.IsDisposed);
            Assert.AreEqual(1, Sim.qmsim_is_open(cameraId));
            stream.Dispose();
        }

        [Test]
        public void TheCameraHasOneStreamAtATimeAndClosingTheCameraClosesIt()
        {
            var stream = camera.OpenStream();
            var e = Assert.Throws<KxCamDrStateException>(() => camera.OpenStream());
            Assert.AreEqual(Constants.KXC_BUSY, e.Status);
            stream.Start();
            var frame = stream.Wait(TimeSpan.FromSeconds(5));
            camera.Dispose();
            Assert.Throws<ObjectDisposedException>(() => stream.Start());
            Assert.AreEqual(0, Sim.qmsim_is_open(cameraId));
            // A frame held across its camera's close stays readable.
            Assert.AreEqual(64 * 48, frame.ToArray().Length);
            frame.Dispose();
        }
    }
}
