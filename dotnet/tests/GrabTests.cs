// GrabTests.cs - grabs with their frames' facts and pixels, timeouts, cancellation and an unplug during a grab.
using System;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using KxCamDr.Native;
using NUnit.Framework;

namespace KxCamDr.Tests
{
    [TestFixture]
    public unsafe class GrabTests : OpenCameraFixture
    {
        [SetUp]
        public void SetTheFrameRate() { Sim.qmsim_set_frame_rate(cameraId, 200); }

        [Test]
        public void AGrabbedFrameCarriesItsFactsAndItsPixels()
        {
            using (var frame = camera.Grab(TimeSpan.FromSeconds(5)))
            {
                Assert.IsTrue(frame.IsGood);
                Assert.AreEqual(0, frame.Status);
                Assert.AreEqual(64, frame.Width);
                Assert.AreEqual(48, frame.Height);
                Assert.AreEqual("Mono8", frame.Format.Name);
                Assert.AreEqual(64 * 48, frame.Bytes);
                Assert.That(frame.TimestampNanoseconds, Is.GreaterThan(0));
                var bytes = frame.ToArray();
                Assert.AreEqual(64 * 48, bytes.Length);
                CollectionAssert.AreEqual(bytes, frame.AsSpan().ToArray());
                var copy = new byte[bytes.Length + 3];
                frame.CopyTo(copy, 3);
                CollectionAssert.AreEqual(bytes, copy.Skip(3).ToArray());
                using (var stream = frame.OpenRead()) Assert.AreEqual(bytes.Length, stream.Length);
                Assert.IsTrue(PixelsConvert(), "the camera layer's pixel conversions work");
                var values = frame.ToPixels16();
                Assert.AreEqual(bytes.Select(b => (ushort)b).ToArray(), values);
                CollectionAssert.AreEqual(bytes, frame.ToPixels8());
            }
        }

        static bool PixelsConvert()
        {
            byte pixel = 7;
            ushort value;
            return Layer.kxc_unpack16(&pixel, (UIntPtr)1, 1, 1, PixelFormat.FromName("Mono8").Pfnc, &value, (UIntPtr)1) == 0;
        }

        [Test]
        public void AColourCamerasFrameIsDemosaicedIntoRgb()
        {
            Assert.IsTrue(PixelsConvert(), "the camera layer's pixel conversions work");
            Sim.Plug("color", "C1");
            using (var colour = Camera.Open("C1"))
            {
                Assert.AreEqual(0, Driver.KXSetOutputWindow(colour.DriverHandle, 0, 0, 32, 24));
                using (var frame = colour.Grab(TimeSpan.FromSeconds(5)))
                {
                    Assert.AreNotEqual(BayerPattern.None, frame.Format.Bayer, frame.Format.Name);
                    Assert.AreEqual(32 * 24 * 3, frame.ToRgb8().Length);
                    Assert.AreEqual(32 * 24 * 3, frame.ToRgb16().Length);
                }
            }
            // A monochrome frame has no colour to recover.
            using (var mono = camera.Grab(TimeSpan.FromSeconds(5)))
                Assert.AreEqual(Constants.KXC_UNKNOWN_FORMAT, Assert.Throws<KxCamDrNotFoundException>(() => mono.ToRgb8()).Status);
        }

        [Test]
        public void ADisposedFramesPixelsCannotBeReadButItsFactsCan()
        {
            var frame = camera.Grab(TimeSpan.FromSeconds(5));
            frame.Dispose();
            Assert.DoesNotThrow(frame.Dispose);
            Assert.AreEqual(64, frame.Width);
            Assert.Throws<ObjectDisposedException>(() => frame.ToArray());
            Assert.Throws<ObjectDisposedException>(() => { var d = frame.Data; });
        }

        [Test]
        public void SeveralFramesComeInOrder()
        {
            var frames = camera.Grab(3, TimeSpan.FromSeconds(5));
            try
            {
                Assert.AreEqual(3, frames.Length);
                Assert.That(frames.Select(f => f.Number).ToArray(), Is.Ordered);
                Assert.AreEqual(3, frames.Select(f => f.Number).Distinct().Count());
            }
            finally
            {
                foreach (var f in frames) f.Dispose();
            }
        }

        [Test]
        public void ATriggeredGrabGetsItsFrameAndAnUntriggeredOneTimesOut()
        {
            SoftwareTrigger();
            using (var frame = camera.Grab(TimeSpan.FromSeconds(5), GrabOptions.Trigger)) Assert.IsTrue(frame.IsGood);
            var clock = Stopwatch.StartNew();
            var e = Assert.Throws<KxCamDrTimeoutException>(() => camera.Grab(TimeSpan.FromMilliseconds(150)));
            Assert.AreEqual(Constants.KXC_TIMEOUT, e.Status);
            Assert.That(clock.ElapsedMilliseconds, Is.InRange(100, 4000));
        }

        [Test]
        public void AGrabIsCancelledByItsToken()
        {
            SoftwareTrigger();
            using (var cancel = new CancellationTokenSource())
            {
                cancel.CancelAfter(100);
                var clock = Stopwatch.StartNew();
                Assert.Catch<OperationCanceledException>(() => camera.Grab(TimeSpan.FromSeconds(30), GrabOptions.None, cancel.Token));
                Assert.That(clock.ElapsedMilliseconds, Is.LessThan(5000));
                // A token cancelled already does not even start the grab.
                Assert.Catch<OperationCanceledException>(() => camera.Grab(TimeSpan.FromSeconds(30), GrabOptions.None, cancel.Token));
            }
            // The camera is free for the next grab.
            Assert.AreEqual(0, Driver.KXSetSnapMode(camera.DriverHandle, 0));
            using (var frame = camera.Grab(TimeSpan.FromSeconds(5))) Assert.IsTrue(frame.IsGood);
        }

        [Test]
        public void UnpluggingDuringAGrabEndsItWithAnExceptionNotAHang()
        {
            // Free-running and slow, so the unplug comes in the middle of the grab.
            Sim.qmsim_set_frame_rate(cameraId, 10);
            var grab = Task.Run(() => camera.Grab(100, TimeSpan.FromSeconds(20)));
            Thread.Sleep(200);
            Assert.AreEqual(0, Sim.qmsim_unplug(cameraId));
            Assert.IsTrue(((IAsyncResult)grab).AsyncWaitHandle.WaitOne(10000), "the grab did not end after the unplug");
            var e = Assert.Throws<AggregateException>(() => grab.Wait()).InnerException;
            Assert.IsInstanceOf<KxCamDrException>(e);
        }

        [Test]
        public void AGrabWhileTheCameraHasAStreamIsRefusedAsBusy()
        {
            using (camera.OpenStream())
            {
                var e = Assert.Throws<KxCamDrStateException>(() => camera.Grab(TimeSpan.FromSeconds(1)));
                Assert.AreEqual(Constants.KXC_BUSY, e.Status);
            }
        }
    }
}
